/*
 * Turns taps into tempos and keeps the owner's display in step with them. Tap() counts to sixteen,
 * reads the clock on the first and the last, and hands the tempo to Measured(), where beats heard
 * elsewhere enter directly. Record() and WidenDisplayRange() then update the state, and only after
 * them are the average shown and the graph repainted.
 */
#include "meter/TapMeter.h"

#include <cmath>

#include "meter/TempoText.h"
#include "platform/FloatingPoint.h"

namespace {

constexpr DisplayRange kEmptyRange{0.0, 1.0};

bool IsEmpty(const DisplayRange& range) {
    return range.low == kEmptyRange.low && range.high == kEmptyRange.high;
}

// Wrapping difference of two readings of the 32-bit clock: right for spans up to 24 days.
int32_t Span(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// The sixth tap gives 5 % 4 + 1 = 2 and 5 / 4 + 1 = 2, hence "2(2)": the second beat in the second
// group of four.
std::string BeatPositionText(int tapCount) {
    std::string text = std::to_string((tapCount - 1) % 4 + 1);
    return text.append("(").append(std::to_string((tapCount - 1) / 4 + 1)).append(")");
}

}  // namespace

TapMeter::TapMeter(TapMeterOwner& owner) : owner_(owner) {}

void TapMeter::Initialize() {
    tapCount_ = 0;
    history_.fill(HistoryEntry{0, 0});
    displayRange_ = kEmptyRange;
    measurementCount_ = 0;
    previousEndTime_ = 0;
    hasEnded_ = false;
}

void TapMeter::Tap() {
    if (tapCount_ == 0) startTime_ = owner_.Milliseconds();
    ++tapCount_;
    owner_.SetStatusText(2, BeatPositionText(tapCount_));
    if (tapCount_ != kTapsPerMeasurement) return;

    tapCount_ = 0;
    const int32_t now = owner_.Milliseconds();
    const int32_t sinceStart = Span(startTime_, now);
    // Sixteen taps within one clock reading cannot be measured; they are dropped.
    if (sinceStart == 0) return;
    // Has to be taken before endTime_ is overwritten below.
    const int32_t sincePreviousEnd = hasEnded_ ? Span(endTime_, now) : 0;
    previousEndTime_ = endTime_;
    endTime_ = now;
    hasEnded_ = true;
    Measured(MeasuredTempo(sinceStart, sincePreviousEnd));
}

void TapMeter::Measured(double tempo) {
    lastTempo_ = tempo;
    Record(lastTempo_);
    WidenDisplayRange();
    owner_.SetStatusText(1,
                         std::string("Durchschnitt: ").append(TempoText(average_)).append(" BPM"));
    owner_.RepaintGraph();
}

// Continuous tapping is measured over the 16 beats since the previous measurement's last tap;
// after a pause (the two spans disagree by 10 % or more) only this measurement's 15 intervals
// count. sincePreviousEnd is 0 when there was no previous measurement.
double TapMeter::MeasuredTempo(int32_t sinceStart, int32_t sincePreviousEnd) const {
    const Extended a = static_cast<Extended>(sincePreviousEnd) / 16;
    const Extended b = static_cast<Extended>(sinceStart) / 15;
    // Taps 500 ms apart give b = 7500 / 15 = 500 and, from the previous end, a = 8000 / 16 = 500,
    // so a counts and the tempo is 120. With no previous end a is 0, the ratio is off by 1, and b
    // counts.
    const Extended beat = std::fabs(a / b - 1) < 0.1L ? a : b;
    return StoreDouble(Divide(1, beat) * 60000);
}

void TapMeter::Record(double tempo) {
    // Goes upward, so that each row is read before it is overwritten; the oldest drops out at row
    // 0.
    for (int r = 0; r < kHistorySize - 1; ++r) {
        history_[r] = history_[r + 1];
        for (int col = 0; col < 2; ++col) owner_.SetCellText(col, r, owner_.CellText(col, r + 1));
    }
    HistoryEntry& newest = history_[kHistorySize - 1];
    newest.tempo = tempo;
    owner_.SetCellText(0, kHistorySize - 1, TempoText(tempo));
    // The mean covers more than the 20 entries kept: 120 followed by 126 gives (1 * 120 + 126) / 2
    // = 123. At a count of 0 the old average_ weighs nothing, so Reset() need not clear it.
    average_ = StoreDouble((static_cast<Extended>(measurementCount_) * average_ + tempo) /
                           (static_cast<Extended>(measurementCount_) + 1));
    ++measurementCount_;
    newest.average = average_;
    owner_.SetCellText(1, kHistorySize - 1, TempoText(average_));
}

void TapMeter::WidenDisplayRange() {
    const Extended above = static_cast<Extended>(lastTempo_) + 1;
    const Extended below = static_cast<Extended>(lastTempo_) - 1;
    // A first tempo of 120 makes the range 119 to 121; a following 123 raises the upper end to 124
    // and leaves the lower one.
    if (IsEmpty(displayRange_)) {
        displayRange_ = DisplayRange{StoreDouble(below), StoreDouble(above)};
        return;
    }
    if (above > displayRange_.high) displayRange_.high = StoreDouble(above);
    if (below < displayRange_.low) displayRange_.low = StoreDouble(below);
}

void TapMeter::Reset() {
    owner_.SetStatusText(1, "");
    tapCount_ = 0;
    owner_.SetStatusText(2, "");
    history_.fill(HistoryEntry{0, 0});
    for (int r = 0; r < kHistorySize; ++r)
        for (int col = 0; col < 2; ++col) owner_.SetCellText(col, r, "");
    measurementCount_ = 0;
    displayRange_ = kEmptyRange;
    owner_.RepaintGraph();
}
