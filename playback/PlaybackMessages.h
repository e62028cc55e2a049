// The player's German message texts; a source that cannot be read gets the converter's.
#pragma once

namespace playback_messages {

inline constexpr const char* kNoAudioOutput = "Keine Audioausgabe verfügbar";

}  // namespace playback_messages
