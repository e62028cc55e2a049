// The run-time library's German message texts, kept in one place. Texts with %s or %d are
// formats filled in by the error types in Exceptions.h.
#pragma once

inline constexpr const char* kFloatDivisionByZero = "Gleitkommadivision durch Null";
inline constexpr const char* kFloatInvalidOperation = "Ungültige Gleitkommaoperation";
inline constexpr const char* kFloatOverflow = "Gleitkommaüberlauf";
inline constexpr const char* kInvalidFloat = "'%s' ist kein gültiger Gleitkommawert";

inline constexpr const char* kFileNotFound = "Datei nicht gefunden";
inline constexpr const char* kFileAccessDenied = "Dateizugriff verweigert";
inline constexpr const char* kDiskFull = "Zu wenig Speicherplatz";
inline constexpr const char* kSpaceLacking = "Zu wenig Speicherplatz: %s nötig, %s frei";
inline constexpr const char* kInOutError = "E/A-Fehler %d";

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
