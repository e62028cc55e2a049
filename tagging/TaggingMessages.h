// The German messages of tagging a song's BPM in place.
#pragma once

namespace tagging_messages {

// The tempo found and its confidence.
inline constexpr const char* kUnsure =
    "Das Tempo ist unsicher (%s BPM, Sicherheit %s): kein Tag geschrieben";
// Takes no argument, as do the messages below except kPlaybackChanged, whose single %s needs one
// text.
inline constexpr const char* kNoTagContainer = "Dieses Format hat kein BPM-Tag";
// Names no cause and, unlike kAudioChanged, makes no promise about the file's state.
inline constexpr const char* kNotTagged = "Das BPM-Tag ließ sich nicht schreiben";
inline constexpr const char* kAudioChanged =
    "Beim Schreiben des Tags hätte sich der Klang verändert: die Datei bleibt, wie sie war";
// Where FFmpeg reads the tagged copy otherwise.
inline constexpr const char* kPlaybackChanged =
    "Beim Schreiben des Tags hätte sich verändert, was ein Player liest (%s): die Datei bleibt, "
    "wie sie war";
// Fits only while the old file is still in place, since the text promises that it stays.
inline constexpr const char* kUncheckable =
    "Das FFmpeg-Modul fehlt oder ist zu alt, um zu prüfen, ob die Datei mit dem Tag noch gleich "
    "abspielt: die Datei bleibt, wie sie war";
inline constexpr const char* kReadOnly = "Die Datei ist schreibgeschützt";
// Apart from kReadOnly because a writable file can lie in a folder where no copy can be created or
// renamed over it.
inline constexpr const char* kFolderReadOnly = "Der Ordner der Datei ist schreibgeschützt";
inline constexpr const char* kImmutable =
    "Die Datei ist gegen Änderungen gesperrt (unveränderlich oder nur zum Anhängen)";
inline constexpr const char* kOpenForWriting =
    "Die Datei ist gerade anderswo zum Schreiben geöffnet: die Datei bleibt, wie sie war";
// The file is not as it was at the start here, so the text promises only what the other program
// left.
inline constexpr const char* kChangedMeanwhile =
    "Ein anderes Programm hat die Datei inzwischen verändert: sie bleibt, wie es sie hinterließ";
inline constexpr const char* kOwnedTagGrows =
    "Die Datei gehört einem anderen Benutzer, und das neue Tag passt nicht in den Platz des "
    "alten: die Datei bleibt, wie sie war";
inline constexpr const char* kGroupTagGrows =
    "Die Datei gehört einer Gruppe, der Sie nicht angehören, und das neue Tag passt nicht in den "
    "Platz des alten: die Datei bleibt, wie sie war";
// Renaming a copy over one name would leave the other names with the old content, hence writing in
// place and this limit.
inline constexpr const char* kLinkedTagGrows =
    "Die Datei hat mehrere Namen (harte Links), und das neue Tag passt nicht in den Platz des "
    "alten: die Datei bleibt, wie sie war";

}  // namespace tagging_messages
