// The converter's own German messages. Each ends in a letter or a parenthesis; after a letter the
// error box closes it with a full stop. Each %s marks, in order, what was found or asked for;
// libsndfile's own English text goes in parentheses.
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
inline constexpr const char* kUnsupportedFormat = "Nicht unterstütztes WAV-Format: %s";
inline constexpr const char* kRatioNotSupported =
    "Das Verhältnis von Ziel- zu Ausgangsgeschwindigkeit muss positiv und endlich sein";
inline constexpr const char* kTargetIsSource = "Die Zieldatei darf nicht die Quelldatei sein";

inline constexpr const char* kNoOutputFrames =
    "Die Quelldatei ist für dieses Tempoverhältnis zu kurz: die Zieldatei bekäme keinen Frame";
inline constexpr const char* kTagsNotWritten =
    "Die Tags ließen sich nicht in die Zieldatei schreiben";
inline constexpr const char* kTagsNotCarried =
    "Die Tags der Quelldatei konnten nicht übernommen werden";
// The times in the source, m:ss,s.
inline constexpr const char* kSourceDamaged =
    "Die Quelldatei ist bei %s beschädigt: was sich dort nicht lesen ließ, ist in der Kopie still";
inline constexpr const char* kNoTempoTag = "Die Quelldatei hat keine Tempoangabe";
inline constexpr const char* kPassageBeyondSong =
    "Der Abschnitt bis %s reicht über das Ende des Lieds (%s) hinaus";
inline constexpr const char* kPassageEmpty =
    "Der Abschnitt ist leer: sein Ende liegt nicht nach seinem Anfang";
inline constexpr const char* kPassageNotSought =
    "Die Quelldatei lässt sich nicht zum Anfang des Abschnitts spulen";

}  // namespace converter_messages
