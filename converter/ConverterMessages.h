// The converter's own German messages. Each ends in a letter, so the error box closes it with a
// full stop. %s marks what was found in the file.
#pragma once

namespace converter_messages {

inline constexpr const char* kNotWave =
    "Die Quelldatei ist keine WAV-Datei: die Kennung RIFF/WAVE fehlt";
inline constexpr const char* kNoFormatChunk = "Die WAV-Datei hat keinen fmt-Chunk";
inline constexpr const char* kNoDataChunk = "Die WAV-Datei hat keinen data-Chunk";
inline constexpr const char* kDataBeforeFormat =
    "In der WAV-Datei steht der data-Chunk vor dem fmt-Chunk";
inline constexpr const char* kFormatChunkTooShort = "Der fmt-Chunk der WAV-Datei ist zu kurz";
inline constexpr const char* kChunkPastEnd =
    "Der Chunk \"%s\" der WAV-Datei reicht über das Dateiende hinaus";
inline constexpr const char* kUnsupportedFormat =
    "Nicht unterstütztes WAV-Format (%s); unterstützt wird PCM mit 2 Kanälen zu 16 Bit";
inline constexpr const char* kRatioNotSupported =
    "Das Verhältnis von Ziel- zu Ausgangsgeschwindigkeit muss positiv und endlich sein";
inline constexpr const char* kTargetIsSource = "Die Zieldatei darf nicht die Quelldatei sein";
inline constexpr const char* kSourceTooLarge =
    "Die Audiodaten der Quelldatei sind 2 GiB groß oder größer; das wird nicht unterstützt";
inline constexpr const char* kTargetTooLarge =
    "Die Zieldatei würde 2 GiB groß oder größer; bitte ein größeres Tempoverhältnis wählen";

}  // namespace converter_messages
