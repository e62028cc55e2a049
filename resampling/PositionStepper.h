// The read position of the resampling loop: position = (position + q) + 1, evaluated in the
// extended format and stored as a double, step after step. The x87 unit makes that a slow chain,
// so inside one binade of the position, where the step provably adds one constant, it is taken
// as a plain double addition; at the binade's edges and wherever a tie could make the steps
// differ, the extended evaluation itself runs.
#pragma once

#include <cstdint>

#include "platform/FloatingPoint.h"

class PositionStepper {
public:
    explicit PositionStepper(double q) : q_(q) {}

    double Next(double position) {
        if (InFastRange(position)) return position + fastStep_;
        Prepare(position);
        return static_cast<double>((static_cast<Extended>(position) + q_) + 1);
    }

    // Where the next step is position + fastStep(), exactly.
    bool InFastRange(double position) const {
        return position >= fastLow_ && position <= fastHigh_;
    }
    double fastStep() const { return fastStep_; }

    // How many of the next steps from position are plain additions of fastStep(), so that the
    // position after j of them is position + j x fastStep() exactly: 0 outside the fast range.
    int64_t FastSteps(double position) const;
    // The most m, up to `most` (at most FastSteps(position)), for which position + m x fastStep()
    // still lies below limit.
    int64_t StepsBelow(double position, double limit, int64_t most) const;
    // The position after `steps` steps, in jumps where they are plain additions.
    double Advance(double position, int64_t steps);

private:
    void Prepare(double position);

    const double q_;
    double fastLow_ = 1;  // empty until prepared
    double fastHigh_ = 0;
    double fastStep_ = 0;
};
