// The German texts of a sound input that cannot be heard.
#pragma once

namespace recording_messages {

inline constexpr const char* kNoSoundInput = "Keine Toneingabe verfügbar";
inline constexpr const char* kUnknownSource = "Diese Toneingabe gibt es nicht";
inline constexpr const char* kSourceLost = "Die Toneingabe ist weggefallen";

}  // namespace recording_messages
