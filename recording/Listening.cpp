/*
 * Joins a sound input to a tempo listener and reports to a sink whenever the heard time passes a
 * look boundary. The sink is held by reference and must outlive the listening.
 */
#include "recording/Listening.h"

#include <cmath>

#include "recording/PulseInput.h"

namespace {

class InputListening : public Listening {
public:
    InputListening(const std::optional<std::string>& source, TempoRange range, ListeningSink& sink)
        : listener_(PulseInput::kRate, range),
          sink_(sink),
          input_(
              source, [this](const float* samples, std::size_t count) { Heard(samples, count); },
              [this](const std::string& message) { sink_.Lost(message); }) {}

private:
    // Counts whole looks before and after feeding. If a look were 0.5 s, a piece taking the time
    // from 0.99 s to 1.01 s would raise the count from 1 to 2 and report 1.0. A piece crossing
    // several boundaries reports once, for the latest.
    void Heard(const float* samples, std::size_t count) {
        const auto looks = [this] {
            return std::floor(listener_.heardSeconds() / TempoListener::kLookSeconds);
        };
        const double before = looks();
        listener_.Feed(samples, static_cast<int>(count));
        if (const double now = looks(); now > before)
            sink_.Looked(now * TempoListener::kLookSeconds, listener_.tempo(),
                         listener_.TakeBeats());
    }

    TempoListener listener_;
    ListeningSink& sink_;
    PulseInput input_;  // made last, dropped first: nothing is heard into a listener gone
};

}  // namespace

std::unique_ptr<Listening> ListenTo(const std::optional<std::string>& source, TempoRange range,
                                    ListeningSink& sink) {
    return std::make_unique<InputListening>(source, range, sink);
}
