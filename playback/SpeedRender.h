// The pitch following the tempo, as the player makes it: the converter's linear interpolation at
// speed ratio q + 1 (q as the converter holds it), with its positions, step and rounding, over the
// source from `origin` to `end` as if that were the whole song: its first frame stands at origin
// unstepped and the frame at `end` reads as silence, so that every frame heard is the frame
// "Pitch it!" writes of that span (of the whole song from its start), and as many. A new ratio
// takes over at the position reached. Frames come as floats in the source's units; where the feed
// has not decoded the next ones yet, silence, and the position waits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "playback/FrameRender.h"
#include "playback/SourceFeed.h"
#include "resampling/PositionStepper.h"

class SpeedRender : public FrameRender {
public:
    // Without an end, to the song's.
    SpeedRender(SourceFeed& feed, double q, int64_t origin, std::optional<int64_t> end = {});

    void SetQ(double q) override;
    int64_t Render(float* out, int64_t count) override;
    int64_t position() const override { return origin_ + static_cast<int64_t>(position_); }
    bool done() const override;

private:
    int64_t End() const;
    // How many frames the converter writes of the span, while the ratio has not changed.
    std::optional<int64_t> Count() const;

    SourceFeed& feed_;
    double q_;
    std::optional<PositionStepper> stepper_;  // made again for each new q
    int64_t origin_;
    std::optional<int64_t> end_;
    double position_ = 0;     // from origin_
    bool stepFirst_ = false;  // the first frame stands at the origin unstepped
    int64_t given_ = 0;
    bool ratioChanged_ = false;
    std::vector<float> lastPair_;  // the span's last frame and the silence after it
};
