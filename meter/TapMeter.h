// The tempo meter: every 16 taps (or 16 beats heard, measured by the caller) make one
// measurement, whose tempo goes with the running average into the history of the 20 newest
// measurements, the number table and the graph's display range.
// It knows no window: the owner supplies the clock, the status texts, the table cells and the
// graph's repaint.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct HistoryEntry {
    double tempo;    // 0 marks an empty entry
    double average;  // running average right after this measurement
};

struct DisplayRange {
    double low;
    double high;
};

class TapMeterOwner {
public:
    virtual ~TapMeterOwner() = default;
    virtual int32_t Milliseconds() = 0;  // monotonic clock, wraps at 32 bits
    virtual void SetStatusText(int panel, const std::string& text) = 0;  // panel 1 or 2
    virtual std::string CellText(int col, int row) = 0;
    virtual void SetCellText(int col, int row, const std::string& text) = 0;
    virtual void RepaintGraph() = 0;
};

class TapMeter {
public:
    static constexpr int kTapsPerMeasurement = 16;
    static constexpr int kHistorySize = 20;

    explicit TapMeter(TapMeterOwner& owner);

    void Initialize();
    void Tap();
    // A measurement made elsewhere (of 16 beats heard), entered as one of taps is.
    void Measured(double tempo);
    void Reset();

    const std::array<HistoryEntry, kHistorySize>& history() const { return history_; }
    const DisplayRange& displayRange() const { return displayRange_; }
    double average() const { return average_; }

private:
    double MeasuredTempo(int32_t sinceStart, int32_t sincePreviousEnd) const;
    void Record(double tempo);
    void WidenDisplayRange();

    TapMeterOwner& owner_;
    uint8_t tapCount_ = 0;
    int32_t startTime_ = 0;
    int32_t endTime_ = 0;
    int32_t previousEndTime_ = 0;
    // The clock has no "time of day zero"; until a measurement has ended there is no previous
    // end to measure 16 beats from.
    bool hasEnded_ = false;
    double lastTempo_ = 0;
    std::array<HistoryEntry, kHistorySize> history_{};
    int32_t measurementCount_ = 0;
    double average_ = 0;
    DisplayRange displayRange_{0.0, 1.0};
};
