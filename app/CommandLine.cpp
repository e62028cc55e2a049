#include "app/CommandLine.h"

#include <cstring>

std::optional<std::string> OptionAnswer(int argc, char** argv, const std::string& version) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return "tempolot " + version + "\n";
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return "Aufruf: tempolot [OPTION]\n"
                   "Misst das Tempo eines Songs durch Tippen und schreibt Audiodateien\n"
                   "schneller oder langsamer, mit der Tonhöhe dem Tempo folgend.\n"
                   "\n"
                   "  -h, --help     diese Hilfe anzeigen und beenden\n"
                   "      --version  die Versionsnummer anzeigen und beenden\n"
                   "\n"
                   "Ohne Option öffnet sich das Fenster des Tempomessers.\n";
    }
    return std::nullopt;
}
