// The pitch following the tempo, as the player makes it: the converter's linear interpolation at
// speed ratio q + 1 (q as the converter holds it), with its positions, step and rounding, so that
// from the start of a song every frame heard is the frame "Pitch it!" writes. A new ratio takes
// over at the position reached. Frames come as floats in the source's units; where the feed has not
// decoded the next ones yet, silence, and the position waits.
#pragma once

#include <cstdint>
#include <optional>

#include "playback/FrameRender.h"
#include "playback/SourceFeed.h"
#include "resampling/PositionStepper.h"

class SpeedRender : public FrameRender {
public:
    SpeedRender(SourceFeed& feed, double q, double position);

    void SetQ(double q) override;
    int64_t Render(float* out, int64_t count) override;
    int64_t position() const override { return static_cast<int64_t>(position_); }
    bool done() const override { return position() >= feed_.end(); }

private:
    SourceFeed& feed_;
    double q_;
    std::optional<PositionStepper> stepper_;  // made again for each new q
    double position_;
    bool stepFirst_;  // the first frame of a song stands at 0 unstepped
};
