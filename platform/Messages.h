// The run-time library's German message texts, kept in one place. Texts with %s or %d are
// formats filled in by the error types in Exceptions.h.
#pragma once

// The first three texts go into their exceptions as they stand, so a marker put into one of them
// would reach the user unfilled.
inline constexpr const char* kFloatDivisionByZero = "Gleitkommadivision durch Null";
inline constexpr const char* kFloatInvalidOperation = "Ungültige Gleitkommaoperation";
inline constexpr const char* kFloatOverflow = "Gleitkommaüberlauf";
// FillMessage() puts the rejected text between the quotes: abc becomes "'abc' ist kein gültiger
// Gleitkommawert". The quotes show where the text begins and ends, even when it is empty or holds
// blanks.
inline constexpr const char* kInvalidFloat = "'%s' ist kein gültiger Gleitkommawert";

inline constexpr const char* kFileNotFound = "Datei nicht gefunden";
inline constexpr const char* kFileAccessDenied = "Dateizugriff verweigert";
// Stands for more than a full disk: a used-up quota, the file size limit and a write that stored
// fewer bytes than asked get this text too.
inline constexpr const char* kDiskFull = "Zu wenig Speicherplatz";
// Holds two markers, while FillMessage() fills one a call. It takes two calls, the space needed
// first and the free space second: "5 MB" and then "2 MB" give "Zu wenig Speicherplatz: 5 MB
// nötig, 2 MB frei".
inline constexpr const char* kSpaceLacking = "Zu wenig Speicherplatz: %s nötig, %s frei";
// The marker is %d, yet the value arrives as text, already made by std::to_string.
inline constexpr const char* kInOutError = "E/A-Fehler %d";
inline constexpr const char* kLinkLoop =
    "Zu viele symbolische Links hintereinander (zeigen sie im Kreis?)";
inline constexpr const char* kNameTooLong = "Der Name oder der Pfad ist zu lang";
inline constexpr const char* kPathThroughFile = "Ein Teil des Pfads ist kein Ordner";
inline constexpr const char* kTooManyOpenFiles = "Zu viele offene Dateien";
inline constexpr const char* kMemoryLacking = "Zu wenig Arbeitsspeicher";
inline constexpr const char* kDeviceFailed =
    "Der Datenträger meldet einen Lese- oder Schreibfehler";
inline constexpr const char* kFileInUse =
    "Die Datei ist in Gebrauch (als laufendes Programm oder Auslagerungsdatei)";
inline constexpr const char* kFileBusy = "Die Datei oder das Gerät ist belegt";
inline constexpr const char* kFileLocked =
    "Die Datei ist gerade von einem anderen Programm gesperrt";
inline constexpr const char* kFileGoneOnShare =
    "Die Datei auf dem Netzlaufwerk gibt es so nicht mehr (anderswo gelöscht oder ersetzt)";
// Shared by a whole group of network codes, so it names the lost connection and not what broke it.
inline constexpr const char* kShareUnreachable = "Die Verbindung zum Netzlaufwerk ist unterbrochen";
inline constexpr const char* kDeviceMissing = "Das Gerät ist nicht vorhanden oder nicht bereit";
inline constexpr const char* kNoMedium = "Im Laufwerk ist kein Datenträger";
inline constexpr const char* kFileTooLarge = "Die Datei ist zu groß";
inline constexpr const char* kNotSupported =
    "Das Dateisystem erlaubt das nicht (etwa diesen Namen oder diese Art Datei)";
inline constexpr const char* kFileSystemDamaged = "Das Dateisystem ist beschädigt";
inline constexpr const char* kFolderLocked = "Der Ordner ist verschlüsselt und nicht entsperrt";
inline constexpr const char* kOnlyInOrder =
    "Die Datei lässt sich nur der Reihe nach lesen (eine Pipe?)";
inline constexpr const char* kTooManyLinks = "Zu viele Links auf die Datei oder im Ordner";
inline constexpr const char* kOtherFileSystem = "Die Datei liegt auf einem anderen Dateisystem";
inline constexpr const char* kNotOpen = "Nicht geöffnet (eine geschlossene Ausgabe?)";
inline constexpr const char* kReaderGone = "Niemand liest mehr die Ausgabe";

// RecordFile::OpenForReading() raises this text and the next as a plain Exception without an error
// number, since no system call failed: the file is just of the wrong kind.
inline constexpr const char* kSourceIsFolder = "Die Quelldatei ist ein Ordner";
inline constexpr const char* kSourceNotRegular = "Die Quelldatei ist keine reguläre Datei";
inline constexpr const char* kTargetIsFolder = "Das Ziel ist ein Ordner";
inline constexpr const char* kTargetNotRegular = "Das Ziel ist keine reguläre Datei";
inline constexpr const char* kTargetExists = "Die Zieldatei existiert bereits";
inline constexpr const char* kTargetFolderMissing = "Der Zielordner existiert nicht";
inline constexpr const char* kAttributeNotKept =
    "Das erweiterte Attribut %s der Datei lässt sich nicht übernehmen";
inline constexpr const char* kTargetFolderNotWritable =
    "In den Zielordner darf nicht geschrieben werden";

inline constexpr const char* kModuleNotLoaded =
    "Die Programmbibliothek '%s' konnte nicht geladen werden";
