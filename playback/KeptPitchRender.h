// The pitch kept, as the player makes it: Rubber Band's real-time stretcher (by default the R3
// engine with its short window, for a low delay) at time ratio 1 / (q + 1). Its start is padded as
// the library asks and its delay dropped, so that the first frame heard is the source's position; a
// new ratio takes over within one block. Frames come as floats in the source's units.
#pragma once

#include <rubberband/RubberBandStretcher.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "playback/FrameRender.h"
#include "playback/SourceFeed.h"

// Rubber Band's engines in their real-time mode: R2 (faster) and R3 (finer), each with its short
// window.
enum class StretchEngine { kFaster, kFiner };

class KeptPitchRender : public FrameRender {
public:
    KeptPitchRender(SourceFeed& feed, double q, int64_t position,
                    StretchEngine engine = StretchEngine::kFiner);

    void SetQ(double q) override;
    int64_t Render(float* out, int64_t count) override;
    int64_t position() const override;
    // The stretcher's tail too.
    bool done() const override;

private:
    void Feed(int64_t frames);
    void ProcessSilence(int64_t frames);
    void DieAway();

    SourceFeed& feed_;
    RubberBand::RubberBandStretcher stretcher_;
    float unit_;      // the source's full scale in its own units
    int64_t next_;    // the next source frame to feed
    int64_t toDrop_;  // of the output, the stretcher's delay
    double timeRatio_;
    bool fedToTheEnd_ = false;
    std::vector<std::vector<float>> planes_;
    std::vector<float> lastFed_;  // the last source frame fed, in the stretcher's units
    std::vector<float*> pointers_;
};
