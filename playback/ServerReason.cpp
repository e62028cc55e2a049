/*
 * Looks an error code up in a fixed table of German texts and falls back to a general one, so a
 * caller gets a non-empty reason for any number.
 */
#include "playback/ServerReason.h"

#include <pulse/def.h>

#include <map>

std::string ServerReason(int paError) {
    // Built on the first call. C++ runs this initialisation once even if two threads arrive
    // together, and afterwards the table is only read, so no lock is needed.
    static const std::map<int, const char*> reasons = {
        {PA_OK, "kein Fehler"},
        {PA_ERR_ACCESS, "Zugriff verweigert"},
        {PA_ERR_COMMAND, "unbekannter Befehl"},
        {PA_ERR_INVALID, "ungültiger Wert"},
        {PA_ERR_EXIST, "existiert schon"},
        {PA_ERR_NOENTITY, "nicht vorhanden"},
        {PA_ERR_CONNECTIONREFUSED, "Verbindung abgelehnt"},
        {PA_ERR_PROTOCOL, "Protokollfehler"},
        {PA_ERR_TIMEOUT, "keine Antwort des Audioservers"},
        {PA_ERR_AUTHKEY, "kein Schlüssel zur Anmeldung"},
        {PA_ERR_INTERNAL, "interner Fehler"},
        {PA_ERR_CONNECTIONTERMINATED, "Verbindung zum Audioserver getrennt"},
        {PA_ERR_KILLED, "vom Audioserver beendet"},
        {PA_ERR_INVALIDSERVER, "ungültiger Audioserver"},
        {PA_ERR_MODINITFAILED, "Modul nicht gestartet"},
        {PA_ERR_BADSTATE, "falscher Zustand"},
        {PA_ERR_NODATA, "keine Daten"},
        {PA_ERR_VERSION, "unverträgliche Protokollversion"},
        {PA_ERR_TOOLARGE, "zu groß"},
        {PA_ERR_NOTSUPPORTED, "vom Audioserver nicht unterstützt"},
        {PA_ERR_UNKNOWN, "unbekannter Fehler"},
        {PA_ERR_NOEXTENSION, "Erweiterung nicht vorhanden"},
        {PA_ERR_OBSOLETE, "veraltet"},
        {PA_ERR_NOTIMPLEMENTED, "nicht vorhanden"},
        {PA_ERR_FORKED, "in einem abgespaltenen Prozess"},
        {PA_ERR_IO, "Ein-/Ausgabefehler"},
        {PA_ERR_BUSY, "belegt"},
    };
    // The keys are positive codes, as pa_context_errno gives them; a negated return value such as
    // -PA_ERR_TIMEOUT would miss and get the fallback.
    const auto found = reasons.find(paError);
    return found != reasons.end() ? found->second : "unbekannter Fehler";
}
