// tempolot-convert: the tempo converter on the command line, for one file or a whole set, and
// the tempo detection for scripts. A thin shell over ConvertWaveTempo and DetectTempo: it reads
// the command line, runs them, shows progress and errors, and ends with 0 (all done), 1 (any
// failed), 2 (usage error) or 128 + the signal that stopped it, SIGPIPE for an output that
// nobody reads any more (as it would end a program that did not catch it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "cli/Arguments.h"
#include "cli/BatchRunner.h"
#include "cli/ConversionSet.h"
#include "cli/EscapedField.h"
#include "cli/FolderNonAudio.h"
#include "cli/HeardTempoLines.h"
#include "cli/ProgressDisplay.h"
#include "cli/TaggedFiles.h"
#include "cli/UsageError.h"
#include "converter/ConvertWaveTempo.h"
#include "converter/TagCarrying.h"
#include "platform/Exceptions.h"
#include "platform/LibraryNotes.h"
#include "platform/Messages.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"
#include "platform/StopSignals.h"
#include "soundfile/SongLength.h"
#include "straighten/StraightenTempo.h"
#include "tagging/TagBpm.h"

namespace {

// Shown both with a usage error and at the head of --help. It ends in a newline, which the text
// put after it relies on.
constexpr const char* kUsage =
    "Aufruf: tempolot-convert [OPTIONEN] QUELLE ZIEL VON NACH\n"
    "       tempolot-convert [OPTIONEN] --ratio R QUELLE ZIEL\n"
    "       tempolot-convert [OPTIONEN] --from VON --to NACH -o ORDNER QUELLE...\n"
    "       tempolot-convert [OPTIONEN] --to NACH -o ORDNER --list LISTE\n"
    "       tempolot-convert [OPTIONEN] --detect DATEI...\n"
    "       tempolot-convert [OPTIONEN] --straighten [--to NACH] QUELLE ZIEL\n"
    "       tempolot-convert [OPTIONEN] --straighten [--to NACH] -o ORDNER QUELLE...\n"
    "       tempolot-convert [OPTIONEN] --beats DATEI...\n"
    "       tempolot-convert --tag-bpm [--dry-run] [-f] [-r] [-j N] [--range MIN-MAX] "
    "DATEI|ORDNER...\n"
    "       tempolot-convert --listen [--input NAME] [--range MIN-MAX] [--for SEKUNDEN]\n";

// Printed straight after kUsage, hence the empty line at its start. The text holds a bare '%b', so
// it must go out through fputs or as an argument, not as a printf format. Defaults such as 70-180
// are written out by hand here, while the code takes them from TempoRange{}: a change there needs
// one here.
constexpr const char* kHelp =
    "\n"
    "Schreibt Audiodateien schneller oder langsamer, um NACH / VON (Tempi in BPM);\n"
    "die Tonhöhe folgt dem Tempo, mit -k bleibt sie. Gelesen wird jede Datei, die\n"
    "libsndfile liest, dazu über FFmpeg die erste Tonspur von MP4 (M4A, MOV) und\n"
    "Matroska (MKV, WebM). Das Format der Zieldatei nennt ihre Endung: .wav,\n"
    ".aif/.aiff, .flac, .ogg (Vorbis), .opus, .mp3, .m4a/.mp4 (Apple Lossless aus\n"
    "verlustfreien Quellen, sonst AAC); .mov, .mkv, .mka, .webm, .m4b, .m4v und .aac\n"
    "werden als Ziel abgelehnt, jede andere Endung oder keine gibt WAV. Zahlen\n"
    "nehmen ',' oder '.' als Dezimalzeichen.\n"
    "\n"
    "  --from BPM            Ausgangstempo der Quelldateien; 'auto' erkennt es aus jeder\n"
    "                        Quelldatei, 'tag' liest es aus ihrem BPM-Tag (auch für\n"
    "                        Zeilen einer Liste ohne Tempo)\n"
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
    "      --detect          nichts umwandeln: je DATEI eine Zeile DATEI<TAB>TEMPO<TAB>\n"
    "                        SICHERHEIT auf der Standardausgabe (TEMPO mit drei\n"
    "                        Nachkommastellen und Punkt, SICHERHEIT von 0 bis 1)\n"
    "      --range MIN-MAX   erkannte Tempi in diesem Bereich (Vorgabe: 70-180); der\n"
    "                        Puls der Musik, wenn er darin liegt, sonst sein Doppeltes\n"
    "                        oder seine Hälfte; MAX mindestens 2 × MIN; auch für die\n"
    "                        Schläge von --beats und --straighten\n"
    "      --straighten      das Tempo begradigen: jeden Schlag eines Lieds, dessen Tempo\n"
    "                        schwankt, auf ein gleichmäßiges Raster mit --to NACH legen\n"
    "                        (ohne --to: das mittlere Tempo des Lieds); die Tonhöhe bleibt\n"
    "      --beats           nichts umwandeln: je Schlag eine Zeile DATEI<TAB>SEKUNDEN\n"
    "                        (drei Nachkommastellen und Punkt) auf der Standardausgabe\n"
    "      --tag-bpm         nichts umwandeln: das erkannte Tempo jeder DATEI in ihr\n"
    "                        eigenes BPM-Tag schreiben (ID3 und MP4 ganzzahlig, Vorbis-\n"
    "                        Kommentare mit bis zu drei Nachkommastellen); je Datei eine\n"
    "                        Zeile DATEI<TAB>ALT<TAB>NEU; Dateien mit BPM-Tag bleiben\n"
    "                        ohne -f, wie sie sind, unsichere Tempi werden nicht\n"
    "                        geschrieben; nur das Tag ändert sich; jede Datei einmal,\n"
    "                        wie oft sie auch genannt ist\n"
    "      --listen          nichts umwandeln: der Toneingabe zuhören und jede Sekunde\n"
    "                        eine Zeile SEKUNDEN<TAB>TEMPO<TAB>SICHERHEIT schreiben\n"
    "                        (TEMPO und SICHERHEIT '-', solange kein gleichmäßiges\n"
    "                        Tempo zu hören ist); bis --for um ist oder Strg-C\n"
    "      --input NAME      mit --listen: die Quelle NAME (wie 'pactl list sources'\n"
    "                        sie nennt) statt der Vorgabe des Audioservers\n"
    "      --for SEKUNDEN    mit --listen: so lange zuhören\n"
    "      --dry-run         mit --tag-bpm: nichts schreiben, nur sagen, was\n"
    "  -r, --recursive       mit --tag-bpm: Ordner durchsuchen; was kein Klang ist (auch\n"
    "                        Videos und die ._-Dateien von macOS), wird still übergangen\n"
    "      --start ZEIT      nur den Abschnitt ab ZEIT der Quelle schreiben (Sekunden\n"
    "                        oder M:SS,s); auch mit --straighten\n"
    "      --end ZEIT        nur den Abschnitt bis ZEIT der Quelle schreiben\n"
    "  -k, --keep-pitch      die Tonhöhe halten: nur das Tempo ändert sich (Rubber Band)\n"
    "      --no-tags         nur den Klang schreiben; sonst übernimmt die Zieldatei die\n"
    "                        Tags und Bilder der Quelle, ihr BPM-Tag nennt das Zieltempo\n"
    "  -f, --force           bestehende Zieldateien ersetzen\n"
    "  -j, --jobs N          N Dateien zugleich umwandeln (Vorgabe: Zahl der Prozessoren)\n"
    "  -q, --quiet           keine Fortschrittsanzeige und keine Zeile je umgewandelter\n"
    "                        Datei (die Zeilen von --detect, --beats und --tag-bpm\n"
    "                        bleiben)\n"
    "  -h, --help            diese Hilfe anzeigen und beenden\n"
    "      --version         die Versionsnummer anzeigen und beenden\n"
    "\n"
    "In den Zeilen der Standardausgabe stehen Tabulator, Zeilenumbruch und Backslash\n"
    "in Namen und Werten als \\t, \\n und \\\\ (andere Steuerzeichen oktal, etwa \\033);\n"
    "printf '%b' gibt sie zurück.\n"
    "\n"
    "Exit-Status: 0, wenn alle Dateien umgewandelt sind; 1, wenn eine fehlschlug;\n"
    "mit --listen 0 nach --for oder Strg-C, 1 ohne Audioserver oder Toneingabe;\n"
    "2 bei falschem Aufruf; 130 nach Strg-C, 143 nach SIGTERM.\n"
    "141, wenn niemand mehr die Ausgabe liest (wie hinter | head -1): angehalten wie\n"
    "nach Strg-C, mit der Zusammenfassung.\n";

// Says the error first, then the calls, then where to read more, and returns the exit status for a
// wrong call, which main passes on.
int UsageFailure(std::FILE* errors, const std::string& message) {
    std::fprintf(errors, "tempolot-convert: %s\n%s'tempolot-convert --help' zeigt mehr.\n",
                 message.c_str(), kUsage);
    return 2;
}

// With five files, three done and one failed: "3 von 5 Dateien umgewandelt, 1 fehlgeschlagen". The
// fifth, left by a stop, shows just in the difference between the numbers.
std::string Summary(const BatchResult& result, std::size_t files, const char* done) {
    std::string line =
        std::to_string(result.done) + " von " + std::to_string(files) + " Dateien " + done;
    if (result.failed > 0) line += ", " + std::to_string(result.failed) + " fehlgeschlagen";
    return line;
}

// --detect and --beats read files and write nothing.
void CheckReadingOnly(const Arguments& a) {
    // Names the option for the message below. When both are given the next line throws first, so
    // the choice does not matter then.
    const char* const option = a.detect ? "--detect" : "--beats";
    if (a.detect && a.beats) throw UsageError("--detect und --beats schließen einander aus");
    // Lists what is refused; --range, -j and -q are missing because they are allowed. The options
    // of --listen and --tag-bpm are missing too, since main runs CheckListening and CheckTagging
    // before this. A new option that makes no sense here has to be added to the list.
    if (a.from || TempoFromSource(a) || a.to || a.ratio || a.outputDir || a.format || a.list ||
        a.force || a.keepPitch || a.noTags || a.straighten || a.start || a.end)
        throw UsageError(std::string(option) + " nimmt nur DATEI... und --range, -j, -q");
    if (a.operands.empty()) throw UsageError("keine Datei angegeben");
}

// --tag-bpm writes tags alone; its options belong to it.
void CheckTagging(const Arguments& a) {
    // Without --tag-bpm its two dependent options are errors, and everything else is left to the
    // checks of the other modes.
    if (!a.tagBpm) {
        if (a.dryRun) throw UsageError("--dry-run gilt nur mit --tag-bpm");
        if (a.recursive) throw UsageError("-r gilt nur mit --tag-bpm");
        return;
    }
    // -f is not in this list: here it allows an existing BPM tag to be replaced, not a target
    // file.
    if (a.detect || a.beats || a.straighten || a.from || TempoFromSource(a) || a.to || a.ratio ||
        a.outputDir || a.format || a.list || a.keepPitch || a.noTags || a.start || a.end)
        throw UsageError(
            "--tag-bpm nimmt nur DATEI|ORDNER... und --dry-run, -f, -r, -j, "
            "--range, -q");
    if (a.operands.empty()) throw UsageError("keine Datei angegeben");
}

// --listen hears the sound input; its options belong to it.
void CheckListening(const Arguments& a) {
    // Works like CheckTagging: outside its mode it refuses the mode's own options, inside it
    // refuses the options of other modes.
    if (!a.listen) {
        if (a.input) throw UsageError("--input gilt nur mit --listen");
        if (a.listenSeconds) throw UsageError("--for gilt nur mit --listen");
        return;
    }
    // There are no files to share out, so -j and operands are refused as well. -q is let through.
    if (a.detect || a.beats || a.tagBpm || a.straighten || a.from || TempoFromSource(a) || a.to ||
        a.ratio || a.outputDir || a.format || a.list || a.force || a.keepPitch || a.noTags ||
        a.start || a.end || a.dryRun || a.recursive || a.jobs || !a.operands.empty())
        throw UsageError("--listen nimmt nur --input, --range, --for und -q");
}

void CheckPassage(const Arguments& a) {
    // Written as "not greater", so that an empty passage such as 30 to 30 is refused along with a
    // reversed one. A single bound passes. Whether the passage fits the song is not checked here,
    // as no file has been read yet.
    if (a.start && a.end && !(*a.end > *a.start))
        throw UsageError("--end muss nach --start liegen");
}

// A range has meaning just where a tempo or beats are detected. With --from tag or a given tempo
// nothing is detected, so --range is refused instead of being ignored silently.
void CheckRangeWithDetection(const Arguments& a) {
    if (a.range && !a.detect && !a.beats && !a.fromAuto && !a.straighten && !a.tagBpm && !a.listen)
        throw UsageError(
            "--range gilt nur mit --detect, --beats, --straighten, --tag-bpm oder --from auto");
}

// `format` printed with `values`, as a string.
template <typename... Values>
std::string Printed(const char* format, Values... values) {
    // The first call measures without writing, the second fills the string. snprintf also writes a
    // closing null, hence size() + 1; it lands on the string's own terminator. The values are
    // passed twice, so they must not be used up by the first call.
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// What `lines` says of each file (its tempo, its beats), on standard output in the order given
// once all are done.
using FileLines = std::function<std::string(const std::string& file, ProgressSink& sink)>;
BatchResult PrintEach(const std::vector<std::string>& files, int jobs, ProgressDisplay& display,
                      const FileLines& lines) {
    // One slot per file, sized before the threads start. Each task writes its own slot alone, so
    // no lock is needed, and the order of the output does not depend on which file is done first.
    std::vector<std::string> said(files.size());
    const BatchResult result =
        RunBatch(files, jobs, display, StopSignal(), [&](std::size_t i, ProgressSink& sink) {
            // Stays empty when `lines` throws, so a failed file adds nothing to standard output;
            // its error goes through the display.
            said[i] = lines(files[i], sink);
            // Empty, because the result is printed below and not as the line that replaces the
            // bar.
            return std::string();
        });
    std::string all;
    // Reached after RunBatch has joined its threads, so the slots are complete. After a stop the
    // files already done are still printed.
    for (const std::string& text : said) all += text;
    display.Print(stdout, all);
    return result;
}

// A tempo of 128 with confidence 0.87 gives "128.000" and "0.87" behind the escaped name. The
// temporary string from EscapedField lives until the call to Printed has returned, so its c_str()
// is valid there.
std::string TempoLine(const std::string& file, const TempoEstimate& estimate) {
    return Printed("%s\t%.3f\t%.2f\n", EscapedField(file).c_str(), estimate.bpm,
                   estimate.confidence);
}

// The name is escaped once and repeated on every line, so that a script can split the lines of
// several files. A song without beats gives an empty string.
std::string BeatLines(const std::string& file, const std::vector<double>& beats) {
    const std::string field = EscapedField(file);
    std::string lines;
    for (const double beat : beats) lines += Printed("%s\t%.3f\n", field.c_str(), beat);
    return lines;
}

// Shared unchanged by the tasks of a batch. main fills it by position, so the order of the members
// must match that list: two neighbouring bools swapped would still compile.
struct ConvertOptions {
    TempoRange range;  // of detected tempi
    bool fromTag;      // tempi not given come from the BPM tag, else they are detected
    bool force;
    Pitch pitch;
    Tags tags;
    bool straighten;
    std::optional<double> start, end;  // of a passage alone, in seconds
};

// The passage of `source` the options name, in its frames; none for the whole song.
std::optional<Passage> PassageOf(const std::string& source, const ConvertOptions& options) {
    // Returns before the file is read, so a whole song costs no extra opening.
    if (!options.start && !options.end) return std::nullopt;
    const SongLength song = ReadSongLength(source);
    // Rounds to the nearest frame: 1.5 seconds at 44100 frames per second is frame 66150.
    const auto frame = [&](double seconds) { return std::llround(seconds * song.rate); };
    // A missing start means frame 0, a missing end the song's last frame count, so --start 60
    // alone runs from there to the end.
    return Passage{options.start ? frame(*options.start) : 0,
                   options.end ? frame(*options.end) : song.frames};
}

// Runs one conversion per task. The target is checked before any tempo detection or audio work, so
// that a conversion that may not be written fails early. Errors about the target are raised as
// FileError, so that RunOne names the target; others are said for the source.
BatchResult Convert(const std::vector<Conversion>& conversions, const ConvertOptions& options,
                    int jobs, ProgressDisplay& display) {
    // The batch names its files by source. This list keeps the order of `conversions`, because the
    // task uses the same index for both.
    std::vector<std::string> sources;
    for (const Conversion& c : conversions) sources.push_back(c.source);
    return RunBatch(sources, jobs, display, StopSignal(), [&](std::size_t i, ProgressSink& sink) {
        const Conversion& c = conversions[i];
        try {
            ReplacementFile::CheckTarget(c.target);
            std::error_code ignored;
            // symlink_status does not follow links, so a link that points nowhere counts as
            // existing too. If the status cannot be read the target counts as absent here, and the
            // error code is dropped.
            if (!options.force &&
                std::filesystem::exists(std::filesystem::symlink_status(c.target, ignored)))
                throw FileError(c.target, "Die Zieldatei gibt es schon; --force ersetzt sie");
            // The same decision goes on to the writing step, which ends much later than the test
            // above.
            const ExistingTarget existing =
                options.force ? ExistingTarget::kReplaced : ExistingTarget::kKept;
            // Frames depend on the source's rate, so the passage is worked out per file: the same
            // --start gives different frames at 44100 and 48000.
            const std::optional<Passage> passage = PassageOf(c.source, options);
            // Straightening takes no source tempo and no pitch option. A target tempo of 0 is
            // turned into "none" for it, which stands for the song's own mean.
            if (options.straighten) {
                StraightenTempo(c.source, c.target,
                                c.targetTempo > 0 ? std::optional(c.targetTempo) : std::nullopt,
                                sink, options.tags, existing, kStraighteningSmoothing,
                                options.range, passage);
            } else {
                // A tempo given for this source comes first, then the BPM tag with --from tag,
                // then detection. The conditional evaluates just the chosen branch, so no time is
                // spent on detecting a tempo already known. A list can mix both: its lines with
                // 120 use 120, its lines without a tempo reach the tag or the detection.
                const double from = c.sourceTempo ? *c.sourceTempo
                                    : options.fromTag
                                        ? TempoTagOf(c.source)
                                        : DetectTempo(c.source, sink, options.range).bpm;
                ConvertWaveTempo(c.source, c.target, from, c.targetTempo, sink, options.pitch,
                                 options.tags, existing, passage);
            }
        } catch (const TargetError& error) {
            // The FileError thrown above for an existing target is no TargetError and passes this
            // handler unchanged.
            throw FileError(c.target, error.what());
        }
        return c.source + " -> " + c.target;
    });
}

// Each file's tempo into its own BPM tag; each file's line on standard output whole, as it is
// done (under -j, never another's within it).
struct TagCounts {
    // Atomic because several workers count at once. `unsure` is a part of the failed files, not a
    // fourth group beside them.
    std::atomic<int> written{0}, leftAlone{0}, unsure{0};
};
// The options are shared by the tasks, and the outcome is split over two places: the counts here
// tell written from left alone, while RunBatch counts both as done and a thrown error as failed.
BatchResult TagEach(const std::vector<TaggedFile>& files, const Arguments& arguments, int jobs,
                    ProgressDisplay& display, TagCounts& counts) {
    std::vector<std::string> names;
    for (const TaggedFile& f : files) names.push_back(f.path);
    const TagBpmOptions options{arguments.dryRun, arguments.force,
                                arguments.range.value_or(TempoRange{})};
    const auto say = [&](const TaggedFile& file, const std::string& old, const std::string& now,
                         const std::string& why) {
        // Built whole and passed to one Print call, which keeps lines of parallel tasks apart.
        // Both tabs are written even when the fields are empty, so a new tag of 128 without an old
        // one gives the name, an empty field and 128. The reason is a fourth field, present only
        // when there is one.
        std::string line = EscapedField(file.path);
        line.append("\t").append(EscapedField(old)).append("\t").append(now);
        if (!why.empty()) line.append("\t").append(EscapedField(why));
        display.Print(stdout, line.append("\n"));
    };
    return RunBatch(names, jobs, display, StopSignal(), [&](std::size_t i, ProgressSink& sink) {
        const TaggedFile& file = files[i];
        try {
            // Folders and temporary files of the program are refused before TagBpm is reached, so
            // no tag is written to them.
            if (file.folder) throw Refused("Das ist ein Ordner; -r durchsucht ihn");
            if (file.temporary)
                throw Refused("Das ist eine Zwischendatei von tempolot-convert, kein Lied");
            const TaggedBpm tagged = TagBpm(file.path, options, sink);
            // No old tag and an empty old tag look the same in the output: an empty field.
            const std::string old = tagged.old.value_or("");
            // Without a new value the file kept the tag it had. This counts as done, not as
            // failed.
            if (!tagged.now) {
                ++counts.leftAlone;
                say(file, old, "", "belassen: hat schon ein BPM-Tag");
            } else {
                // Also counted in a dry run, where TagBpm is told to write nothing; TagSummary
                // words the number accordingly.
                ++counts.written;
                say(file, old, *tagged.now, "");
            }
        } catch (const UnsureTempo& error) {
            // Counted and printed here, then thrown on, so that RunOne reports the error as well
            // and RunBatch counts the file as failed. Without the rethrow it would be counted as
            // done and the exit status would be 0.
            ++counts.unsure;
            say(file, "", "", std::string("abgelehnt: ") + error.what());
            throw;
        } catch (const Exception& error) {
            say(file, "", "", std::string("abgelehnt: ") + error.what());
            throw;
        }
        return std::string();
    });
}

// Four written, two left alone and three failed, one of them for an unsure tempo, give "4
// geschrieben, 2 belassen, 3 abgelehnt (1 unsicher)". The number in brackets is contained in the
// one before it.
std::string TagSummary(const TagCounts& counts, const BatchResult& result, bool dryRun) {
    std::string summary = std::to_string(counts.written.load()) +
                          (dryRun ? " würden geschrieben, " : " geschrieben, ") +
                          std::to_string(counts.leftAlone.load()) + " belassen, " +
                          std::to_string(result.failed) + " abgelehnt (" +
                          std::to_string(counts.unsure.load()) + " unsicher)";
    // Above zero just after a stop, when songs were interrupted or not reached.
    if (result.left > 0) summary += ", " + std::to_string(result.left) + " nicht bearbeitet";
    return summary;
}

// Has no newline at its end: Inform adds one, and Ended hands the text to the display as it is.
std::string OutputFailed(int code) {
    return std::string("tempolot-convert: Standardausgabe: ") + InOutError(code).what();
}

// The help or the version on standard output, the write checked as every other.
int Inform(std::FILE* errors, const std::string& text) {
    errno = 0;
    // The flush belongs to the test: output is buffered, so a full disk may show up only there.
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    const int failure = errno != 0 ? errno : EIO;
    // A stop comes before the write error, so that a closed pipe ends the program by its signal
    // and not with status 1.
    if (const int signal = StopSignal().load(); signal != 0) EndStopped(signal);
    std::fprintf(errors, "%s\n", OutputFailed(failure).c_str());
    return 1;
}

// Whether the bars are drawn: on a terminal, unless result lines go into a pipe while they are
// drawn, for what reads it (tee, head) may write them to the same terminal, behind the back of
// the bars' redrawing, which would erase them.
bool BarsDrawn(const Arguments& a) {
    // Standard error is tested because the bars are drawn there; standard output matters just for
    // the second test.
    if (isatty(STDERR_FILENO) != 1) return false;
    struct stat output {};
    // Only --tag-bpm prints result lines while bars are up; --detect and --beats print theirs
    // after the batch. If fstat fails the bars are drawn.
    return !a.tagBpm || fstat(STDOUT_FILENO, &output) != 0 ||
           !(S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
}

// The end of a run: its summary (if any), then the end a stop asks for, or the status that says
// whether all went well, standard output included.
int Ended(ProgressDisplay& display, const std::optional<std::string>& summary,
          const BatchResult& result) {
    // Said before the stop is looked at, so that an interrupted run still tells how far it came.
    if (summary) display.Say(*summary);
    if (const int signal = StopSignal().load(); signal != 0) EndStopped(signal);
    // Looked at after the stop, as in Inform. A failed write gives status 1 even when the files
    // themselves went well.
    if (const int failure = display.PrintFailure(); failure != 0) {
        display.Say(OutputFailed(failure));
        return 1;
    }
    return result.failed > 0 ? 1 : 0;
}

// A standard descriptor closed when the program began (`>&-`) would be the next file opened, and
// lines meant for it would go into a song. Each gets /dev/null opened the other way round, so
// that using it fails as using a closed one does (EBADF), which the lines' checks then say.
void OccupyClosedStandardDescriptors() {
    // Goes upwards from 0 on purpose: open returns the lowest free number, so with the lower ones
    // occupied the new descriptor is normally the closed one itself and nothing has to be moved.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // EBADF alone means closed; a descriptor in use is left as it is.
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        // Equal numbers need no copy, and closing then would free the very descriptor that was to
        // be occupied. A failed open gives -1 and is passed over.
        if (opened > descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything that opens a file, or that file could get number 0, 1 or 2.
    OccupyClosedStandardDescriptors();
    // From here on messages go to this stream and not to stderr, which is why it is handed to
    // everything that reports an error.
    std::FILE* const errors = SilenceLibraryNotes();
    CatchStopSignals(
        "tempolot-convert: abgebrochen\n");  // a list on a pipe may be read before any file
    // Static, because StopWhenOutputCloses gets a bare pointer into the string: the text must stay
    // valid until the program ends.
    static const std::string closedOutput =
        std::string("tempolot-convert: abgebrochen: ") + kReaderGone + "\n";
    StopWhenOutputCloses(closedOutput.c_str());
    Arguments arguments;
    ConversionSet set;
    // Covers parsing, checks and planning, so that a usage error from any of them ends with 2
    // before a folder is made or a file written.
    try {
        arguments = ParseArguments(argc, argv);
        if (arguments.help) return Inform(errors, std::string(kUsage) + kHelp);
        if (arguments.version)
            return Inform(errors, std::string("tempolot-convert ") + TEMPOLOT_VERSION + "\n");
        // The order matters: CheckListening and CheckTagging refuse options of their modes, and
        // CheckReadingOnly relies on that. A conversion is planned when no other mode is chosen;
        // planning may read standard input for a list.
        CheckListening(arguments);
        CheckRangeWithDetection(arguments);
        CheckPassage(arguments);
        CheckTagging(arguments);
        if (arguments.detect || arguments.beats)
            CheckReadingOnly(arguments);
        else if (!arguments.tagBpm && !arguments.listen)
            set = PlanConversions(arguments, std::cin);
    } catch (const UsageError& error) {
        return UsageFailure(errors, error.what());
    }
    // Leaves before the display and the batch are set up, as listening has neither files nor bars.
    if (arguments.listen) return PrintHeardTempo(arguments, errors);
    if (set.outputDir) {
        std::error_code error;
        std::filesystem::create_directories(*set.outputDir, error);
        // An existing folder is no error for create_directories; the second test makes sure that
        // the path really is a directory. One failure here ends the run, since no target could be
        // written.
        if (error || !std::filesystem::is_directory(*set.outputDir)) {
            std::fprintf(errors, "tempolot-convert: %s: Der Ordner lässt sich nicht anlegen\n",
                         set.outputDir->c_str());
            return 1;
        }
    }
    ProgressDisplay display(errors, BarsDrawn(arguments), arguments.quiet);
    // hardware_concurrency may return 0 when the number is unknown; one job is used then.
    const int jobs = arguments.jobs.value_or(
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const bool reading = arguments.detect || arguments.beats;
    if (arguments.tagBpm) {
        // The operands become single files first. Those found in a folder are then filtered by
        // content, while files named on the command line stay in and get their error said if they
        // are no songs.
        std::vector<TaggedFile> tagged = TaggedFiles(arguments.operands, arguments.recursive);
        // Left out before the work, so that a stop counts as not done only songs not reached.
        std::erase_if(tagged, [](const TaggedFile& file) {
            return file.found && PassedOverInFolders(file.path);
        });
        TagCounts counts;
        const BatchResult result = TagEach(tagged, arguments, jobs, display, counts);
        return Ended(display, TagSummary(counts, result, arguments.dryRun), result);
    }
    // Counts files for the summary below; the tagging branch has returned with its own by now.
    const std::size_t files = reading ? arguments.operands.size() : set.conversions.size();
    const TempoRange range = arguments.range.value_or(TempoRange{});
    BatchResult result;
    if (arguments.detect) {
        result = PrintEach(arguments.operands, jobs, display,
                           [&](const std::string& file, ProgressSink& sink) {
                               return TempoLine(file, DetectTempo(file, sink, range));
                           });
    } else if (arguments.beats) {
        result = PrintEach(arguments.operands, jobs, display,
                           [&](const std::string& file, ProgressSink& sink) {
                               return BeatLines(file, DetectBeats(file, sink, range));
                           });
    } else {
        // The braces fill ConvertOptions by position, in the order of its members.
        result = Convert(set.conversions,
                         {range, arguments.fromTag, arguments.force,
                          arguments.keepPitch ? Pitch::kKept : Pitch::kFollowsTempo,
                          arguments.noTags ? Tags::kLeftOut : Tags::kCarried, arguments.straighten,
                          arguments.start, arguments.end},
                         jobs, display);
    }
    // One file gets no summary, as its own line or error already says it.
    return Ended(display,
                 files > 1
                     ? std::optional(Summary(result, files, reading ? "erkannt" : "umgewandelt"))
                     : std::nullopt,
                 result);
}
