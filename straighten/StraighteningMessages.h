// The German messages of the straightening itself; what it reads and writes says its own.
#pragma once

namespace straightening_messages {

inline constexpr const char* kTargetTempoNotPositive =
    "Die Zielgeschwindigkeit muss positiv und endlich sein";
// The time in the source, m:ss.
inline constexpr const char* kBeatLost = "Der Takt ließ sich bei %s nicht verfolgen";
// The target, the song's own tempo, "schneller" or "langsamer", the target at the song's level.
inline constexpr const char* kAnotherLevel =
    "Die Zielgeschwindigkeit %s BPM ist weit vom Tempo des Lieds (%s BPM): die Kopie wird viel "
    "%s; gemeint war vielleicht %s BPM";

inline constexpr const char* kPassageWithoutBeats =
    "Im Abschnitt sind zu wenige Schläge, um ihn zu begradigen";

}  // namespace straightening_messages
