/*
 * Reads the command line in two separate passes: OptionAnswer scans the raw arguments for a
 * request it can answer with text, and FileToOpen reduces the arguments to at most one local path.
 * OptionAnswer has to be asked first, since FileToOpen rejects --help and --version as unknown
 * options. The reason in a UsageError is what UsageErrorText frames for the user.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QUrl>
#include <cstring>

namespace {

constexpr const char* kUsage = "Aufruf: tempolot [OPTION] [DATEI]\n";

}  // namespace

std::optional<std::string> OptionAnswer(int argc, char** argv, const std::string& version) {
    // Other arguments are passed over, so --help is answered even after an unknown option; the
    // first match wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) return "tempolot " + version + "\n";
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return std::string(kUsage) +
                   "Misst das Tempo eines Songs durch Tippen und schreibt Audiodateien\n"
                   "schneller oder langsamer, mit der Tonhöhe dem Tempo folgend oder gehalten.\n"
                   "\n"
                   "  -h, --help     diese Hilfe anzeigen und beenden\n"
                   "      --version  die Versionsnummer anzeigen und beenden\n"
                   "\n"
                   "Ohne Option öffnet sich das Fenster des Tempomessers; mit DATEI (einem\n"
                   "Pfad oder einer file://-Adresse) danach der Tempowandler mit ihr als\n"
                   "Quelldatei.\n";
    }
    return std::nullopt;
}

std::optional<QString> FileToOpen(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first -- is dropped; after it, -x or another -- counts as a file. A lone - is a
        // file name even before it.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith('-') && argument != "-") {
            throw UsageError("unbekannte Option '" + argument.toStdString() + "'");
        } else {
            files.append(argument);
        }
    }
    if (files.size() > 1) throw UsageError("nur eine Datei auf einmal");
    if (files.isEmpty()) return std::nullopt;
    const QUrl url(files[0]);
    if (files[0].startsWith("file:", Qt::CaseInsensitive) && url.isLocalFile())
        return url.toLocalFile();
    // From /music, ../a.wav becomes /a.wav, so a later change of directory cannot redirect it.
    return QDir::cleanPath(QDir::current().absoluteFilePath(files[0]));
}

std::string UsageErrorText(const std::string& reason) {
    return "tempolot: " + reason + "\n" + kUsage + "'tempolot --help' zeigt mehr.\n";
}
