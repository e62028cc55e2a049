// Listening to a sound input for the tempo of what plays: the input's sound (PulseInput) fed to
// a TempoListener on the input's own thread, and what it makes of it told to a sink there after
// each of its looks. It listens from its making until it is dropped, which stops the recording
// at once. Callers across a module's border hold the interface alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/TempoRange.h"
#include "listening/TempoListener.h"

class ListeningSink {
public:
    virtual ~ListeningSink() = default;
    // `seconds` of sound heard so far (a multiple of TempoListener::kLookSeconds), the tempo
    // heard as of then and the beats heard since the last look (seconds since the start).
    virtual void Looked(double seconds, const HeardTempo& tempo,
                        const std::vector<double>& beats) = 0;
    // Once, in German, where there is nothing more to hear: no server, an unknown source, the
    // input gone.
    virtual void Lost(const std::string& message) = 0;
};

class Listening {
public:
    virtual ~Listening() = default;
};

// `source` as `pactl list sources` names it, none for the server's default. Raises Exception
// where not even the input's thread can be started.
std::unique_ptr<Listening> ListenTo(const std::optional<std::string>& source, TempoRange range,
                                    ListeningSink& sink);
