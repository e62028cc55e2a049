/*
 * Builds the German reason from the code, and appends the library's own words only where they add
 * something.
 */
#include "soundfile/LibraryReason.h"

#include <sndfile.h>

namespace {

std::string Trimmed(std::string text) {
    // Text made only of these characters ends up empty, which SndfileReason treats as no words at
    // all.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

const char* Said(int code) {
    switch (code) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "Format nicht erkannt";
        case SF_ERR_SYSTEM:
            return "Systemfehler";
        case SF_ERR_MALFORMED_FILE:
            return "Datei fehlerhaft aufgebaut";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "Kodierung nicht unterstützt";
        case SF_ERR_NO_ERROR:
            return "ohne Angabe eines Grundes";
        default:
            return "fehlerhaft oder nicht unterstützt";
    }
}

}  // namespace

std::string SndfileReason(int code, const std::string& words) {
    const std::string own = Trimmed(words);
    const bool public_code = code >= SF_ERR_NO_ERROR && code <= SF_ERR_UNSUPPORTED_ENCODING;
    // Both sides are trimmed, so a differing full stop or line end doesn't make the standard text
    // look like extra detail. Codes outside the public range keep their words.
    if (own.empty() || (public_code && own == Trimmed(sf_error_number(code)))) return Said(code);
    return std::string(Said(code)) + ": " + own;
}
