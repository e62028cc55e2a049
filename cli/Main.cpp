// tempolot-convert: the tempo converter on the command line, for one file or a whole set. A thin
// shell over ConvertWaveTempo: it reads the command line, converts, shows progress and errors,
// and ends with 0 (all converted), 1 (any failed), 2 (usage error) or 128 + the signal that
// stopped it.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cli/Arguments.h"
#include "cli/BatchRunner.h"
#include "cli/ConversionSet.h"
#include "cli/ProgressDisplay.h"
#include "cli/UsageError.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: tempolot-convert [OPTIONEN] QUELLE ZIEL VON NACH\n"
    "       tempolot-convert [OPTIONEN] --from VON --to NACH -o ORDNER QUELLE...\n"
    "       tempolot-convert [OPTIONEN] --to NACH -o ORDNER --list LISTE\n";

constexpr const char* kHelp =
    "\n"
    "Schreibt Audiodateien schneller oder langsamer, um NACH / VON (Tempi in BPM);\n"
    "die Tonhöhe folgt dem Tempo. Gelesen wird jede Datei, die libsndfile liest;\n"
    "das Format der Zieldatei nennt ihre Endung (.wav, .aif/.aiff, .flac, .ogg,\n"
    ".opus, .mp3; sonst WAV). Zahlen nehmen ',' oder '.' als Dezimalzeichen.\n"
    "\n"
    "  --from BPM            Ausgangstempo der Quelldateien\n"
    "  --to BPM              Zieltempo\n"
    "  --ratio R             statt --from und --to: Tempoverhältnis (wie VON 1, NACH R);\n"
    "                        auch QUELLE ZIEL --ratio R\n"
    "  -o, --output-dir ORDNER\n"
    "                        Zieldateien nach ORDNER/<Name der Quelle> (der Ordner wird\n"
    "                        angelegt, wenn es ihn nicht gibt)\n"
    "      --format ENDUNG   Endung der Zieldateien (etwa flac); sonst die der Quelle\n"
    "      --list LISTE      je Zeile PFAD<TAB>VON; leere Zeilen und Zeilen mit # am\n"
    "                        Anfang zählen nicht; relative Pfade gelten ab dem Ordner\n"
    "                        der Liste; '-' liest die Liste von der Standardeingabe\n"
    "  -f, --force           bestehende Zieldateien ersetzen\n"
    "  -j, --jobs N          N Dateien zugleich umwandeln (Vorgabe: Zahl der Prozessoren)\n"
    "  -q, --quiet           keine Fortschrittsanzeige und keine Zeile je Datei\n"
    "  -h, --help            diese Hilfe anzeigen und beenden\n"
    "      --version         die Versionsnummer anzeigen und beenden\n"
    "\n"
    "Exit-Status: 0, wenn alle Dateien umgewandelt sind; 1, wenn eine fehlschlug;\n"
    "2 bei falschem Aufruf; 130 nach Strg-C, 143 nach SIGTERM.\n";

std::atomic<int> stopSignal{0};

extern "C" void RequestStop(int signal) { stopSignal.store(signal); }

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "tempolot-convert: %s\n%s'tempolot-convert --help' zeigt mehr.\n",
                 message.c_str(), kUsage);
    return 2;
}

std::string Summary(const BatchResult& result, std::size_t files) {
    std::string line = std::to_string(result.converted) + " von " + std::to_string(files) +
                       " Dateien umgewandelt";
    if (result.failed > 0) line += ", " + std::to_string(result.failed) + " fehlgeschlagen";
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    ConversionSet set;
    try {
        arguments = ParseArguments(argc, argv);
        if (arguments.help) {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (arguments.version) {
            std::printf("tempolot-convert %s\n", TEMPOLOT_VERSION);
            return 0;
        }
        set = PlanConversions(arguments, std::cin);
    } catch (const UsageError& error) {
        return UsageFailure(error.what());
    }
    if (set.outputDir) {
        std::error_code error;
        std::filesystem::create_directories(*set.outputDir, error);
        if (error || !std::filesystem::is_directory(*set.outputDir)) {
            std::fprintf(stderr, "tempolot-convert: %s: Der Ordner lässt sich nicht anlegen\n",
                         set.outputDir->c_str());
            return 1;
        }
    }
    CatchStopSignals();
    ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1, arguments.quiet);
    const int jobs = arguments.jobs.value_or(
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const BatchResult result =
        RunConversions(set.conversions, jobs, arguments.force, display, stopSignal);
    if (const int signal = stopSignal.load(); signal != 0) {
        display.Say("tempolot-convert: abgebrochen");
        return 128 + signal;
    }
    if (set.conversions.size() > 1) display.Say(Summary(result, set.conversions.size()));
    return result.failed > 0 ? 1 : 0;
}
