// The German messages of sound files that cannot be read or written as asked. Each ends in a
// letter or a parenthesis; after a letter the error box closes it with a full stop. Each %s marks,
// in order, what was found or asked for; the library's reason goes in parentheses, in German
// (LibraryReason.h).
#pragma once

namespace soundfile_messages {

inline constexpr const char* kNotAudio = "Die Quelldatei ist keine lesbare Audiodatei (%s)";
inline constexpr const char* kSourceNotRead = "Die Quelldatei ließ sich nicht weiterlesen (%s)";
inline constexpr const char* kSourceChanged =
    "Die Quelldatei hat sich während des Lesens verändert";
inline constexpr const char* kTargetNotMade =
    "Die Zieldatei ließ sich im gewählten Format nicht anlegen (%s)";
inline constexpr const char* kTargetNotWritten = "Die Zieldatei ließ sich nicht schreiben (%s)";
inline constexpr const char* kRateNotHeld =
    "Das Zielformat %s kann keine Abtastrate von %s Hz speichern (möglich: %s Hz)";
inline constexpr const char* kChannelsNotHeld =
    "Das Zielformat %s kann höchstens %s Kanäle speichern; die Quelldatei hat %s";
inline constexpr const char* kFormatNotWritten =
    "Das Zielformat %s kann nur gelesen, nicht geschrieben werden; bitte WAV, AIFF, FLAC, Ogg, "
    "Opus, MP3 oder M4A wählen";
inline constexpr const char* kAiffTooLarge =
    "Die Zieldatei würde für AIFF 4 GiB groß oder größer; bitte WAV oder FLAC wählen";

}  // namespace soundfile_messages
