// tempolot-convert as its users run it: the built program with arguments, lists, a pipe or a
// terminal, and signals; what it prints, its exit status and the files it leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/HeldReads.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SignalWhenHeld.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TaggedSongs.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
// The build passes the path of the finished program in as a macro. Both RunProgram and
// RunProgramOnTerminal get it, so what these tests see comes from a separate process and not from
// calls into its code.
const std::string kProgram = TEMPOLOT_CONVERT;

// Makes interleaved stereo at 44100 Hz, with the second channel one step of 0.05 rad ahead of the
// first. One second gives 44100 frames, so 88200 samples. The peak of 12000 stays well inside 16
// bits, and rounding makes each sample a whole number. KeepPitchKeepsTheToneInEveryForm works out
// the frequency from the same 0.05, so the two must change together.
Sound Tone(int format, double seconds) {
    Sound sound{format, 2, 44100, {}};
    const auto frames = static_cast<int64_t>(seconds * 44100);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            sound.samples.push_back(
                std::round(12000 * std::sin(0.05 * static_cast<double>(i + c))));
    return sound;
}

// The converter's frame count: N / (q + 1) with q = to / from - 1 held as a double.
int64_t OutputFrames(int64_t frames, double from, double to) {
    // Rounding q to double before dividing matters at the last frame. From 120 to 150, q is
    // exactly 0.25 and 44100 frames become 35280. From 100 to 120, the double nearest 0.2 lies
    // slightly above it, so with the 80-bit long double of x86 the quotient falls just short of
    // 36750 and the cast cuts it to 36749. A plain frames * from / to would miss that.
    const auto q = static_cast<double>(static_cast<long double>(to) / from - 1);
    return static_cast<int64_t>(frames / (q + 1.0L));
}

// googletest builds a new fixture for each test, and for each row of a parameterised one, so a
// test may overwrite, rename or tag these three files without any effect on the next.
class ConvertCommand : public testing::Test {
protected:
    ConvertCommand() {
        WriteSound(folder / "a.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1));
        WriteSound(folder / "b.flac", Tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1));
        // Eight bytes of text under a .wav name: the file exists and its name promises sound, so a
        // run gets past the name and fails on the content.
        WriteBytes(folder / "bad.wav", {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'});
    }

    // The program starts with the fixture's folder as its working folder. Tests can therefore pass
    // bare names such as a.wav and expect exactly those names back in messages, without the path
    // of the temporary folder.
    ProgramRun Run(std::vector<std::string> args, const std::string& input = "") {
        return RunProgram(kProgram, std::move(args), input, folder.path().string());
    }

    bool Exists(const std::string& name) const { return fs::exists(folder / name); }

    TemporaryFolder folder;
};

// One row of the table below: a command line and what must come of it. Since each row runs in a
// fresh fixture, rows do not depend on their order.
struct ArgumentCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // ASCII letters and digits, as googletest demands.
    const char* name;
    std::vector<std::string> args;
    // A 2 here asks for more than the number: the test then also wants the usage line in standard
    // error and a folder with no new files.
    int status;
    // An empty text is found at position 0 of any output, so rows that leave it empty check
    // nothing about what was printed.
    std::string message;  // in standard error, or in standard output for --help and --version
    std::vector<std::string> made;  // files that must exist afterwards
};

// googletest finds this by the argument's type when it prints a parameter. Without it a failing
// row would be shown as the raw bytes of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class Arguments : public ConvertCommand, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, GiveTheirStatusMessageAndFiles) {
    const ArgumentCase& c = GetParam();
    // Taken after the fixture has put its files there, so that an equal count after the run means
    // that the run added none.
    const auto before = folder.Names().size();
    const ProgramRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Both streams are searched as one text because --help and --version answer on standard output
    // while errors go to standard error; a row need not say which.
    EXPECT_NE((run.err + run.out).find(c.message), std::string::npos) << run.err << run.out;
    for (const std::string& name : c.made) EXPECT_TRUE(Exists(name)) << name;
    // Usage errors have to be found before any work begins. In SameTargetTwice, for example, the
    // first of the two sources could be converted without trouble, yet the run must leave the
    // folder as it was.
    if (c.status == 2) {
        EXPECT_NE(run.err.find("Aufruf: tempolot-convert"), std::string::npos);
        EXPECT_EQ(folder.Names().size(), before) << "a usage error converted something";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Arguments,
    testing::Values(
        ArgumentCase{"NoOperands", {}, 2, "tempolot-convert: keine Quelldatei angegeben", {}},
        ArgumentCase{"OneFile", {"a.wav", "out.wav", "120", "130"}, 0, "", {"out.wav"}},
        ArgumentCase{
            "DecimalCommaAndPoint", {"a.wav", "out.flac", "128,5", "130.25"}, 0, "", {"out.flac"}},
        ArgumentCase{
            "NotANumber", {"a.wav", "out.wav", "120", "1x"}, 2, "NACH: '1x' ist keine Zahl", {}},
        ArgumentCase{"ZeroTempo",
                     {"a.wav", "out.wav", "0", "130"},
                     2,
                     "VON: '0' ist nicht größer als 0",
                     {}},
        ArgumentCase{"NegativeRatio",
                     {"--ratio", "-1,5", "-o", "set", "a.wav"},
                     2,
                     "--ratio: '-1,5' ist nicht größer als 0",
                     {}},
        ArgumentCase{"NumberInAnOption",
                     {"--to", "12;5", "-o", "set", "a.wav", "--from", "1"},
                     2,
                     "--to: '12;5' ist keine Zahl",
                     {}},
        ArgumentCase{"NoTagsWithDetect",
                     {"--detect", "--no-tags", "a.wav"},
                     2,
                     "--detect nimmt nur DATEI...",
                     {}},
        ArgumentCase{"UnknownOption",
                     {"--speed", "2", "a.wav", "out.wav"},
                     2,
                     "unbekannte Option '--speed'",
                     {}},
        ArgumentCase{"OptionWithoutItsValue",
                     {"a.wav", "out.wav", "--ratio"},
                     2,
                     "Option '--ratio' braucht einen Wert",
                     {}},
        ArgumentCase{"KeepPitch", {"-k", "a.wav", "k.flac", "120", "150"}, 0, "", {"k.flac"}},
        ArgumentCase{"APassage",
                     {"--start", "0,25", "--end", "0:00.75", "a.wav", "p.wav", "120", "150"},
                     0,
                     "",
                     {"p.wav"}},
        ArgumentCase{"APassageEndingBeforeItStarts",
                     {"--start", "0:01", "--end", "0.5", "a.wav", "p.wav", "120", "150"},
                     2,
                     "--end muss nach --start liegen",
                     {}},
        ArgumentCase{"APassageNotATime",
                     {"--start", "1:5", "a.wav", "p.wav", "120", "150"},
                     2,
                     "--start: '1:5' ist keine Zeit (Sekunden oder M:SS)",
                     {}},
        ArgumentCase{"APassageBeyondTheSong",
                     {"--end", "0:09", "a.wav", "p.wav", "120", "150"},
                     1,
                     "a.wav: Der Abschnitt bis 0:09 reicht über das Ende des Lieds (0:01) hinaus",
                     {}},
        ArgumentCase{"DryRunWithoutTagging",
                     {"--dry-run", "a.wav", "p.wav", "120", "150"},
                     2,
                     "--dry-run gilt nur mit --tag-bpm",
                     {}},
        ArgumentCase{"RecursiveWithoutTagging",
                     {"-r", "a.wav", "p.wav", "120", "150"},
                     2,
                     "-r gilt nur mit --tag-bpm",
                     {}},
        ArgumentCase{"TaggingWithAConversionsOption",
                     {"--tag-bpm", "-k", "a.wav"},
                     2,
                     "--tag-bpm nimmt nur DATEI|ORDNER... und --dry-run, -f, -r, -j, --range, -q",
                     {}},
        ArgumentCase{"TaggingWithoutFiles", {"--tag-bpm"}, 2, "keine Datei angegeben", {}},
        ArgumentCase{"APassageIsNoDetectOption",
                     {"--detect", "--start", "0", "a.wav"},
                     2,
                     "--detect nimmt nur DATEI...",
                     {}},
        ArgumentCase{"KeepPitchWithDetection",
                     {"--keep-pitch", "--from", "auto", "--to", "150", "-o", "set", "a.wav"},
                     1,
                     "a.wav: Die Datei ist zu kurz, um ein Tempo zu erkennen",
                     {}},
        ArgumentCase{"KeepPitchIsNoDetectOption",
                     {"--detect", "-k", "a.wav"},
                     2,
                     "--detect nimmt nur DATEI...",
                     {}},
        ArgumentCase{"RatioForOneFile", {"--ratio", "1,25", "a.wav", "r.aiff"}, 0, "", {"r.aiff"}},
        ArgumentCase{"RatioWithFrom",
                     {"--ratio", "2", "--from", "1", "a.wav", "o.wav"},
                     2,
                     "--ratio ersetzt --from und --to",
                     {}},
        ArgumentCase{"MissingTempi",
                     {"a.wav", "o.wav", "120"},
                     2,
                     "erwartet werden QUELLE ZIEL VON NACH",
                     {}},
        ArgumentCase{"TargetIsTheSource",
                     {"a.wav", "./a.wav", "100", "120"},
                     2,
                     "die Zieldatei './a.wav' ist eine der Quelldateien",
                     {}},
        ArgumentCase{"TargetIsASourceOfTheSet",
                     {"--ratio", "2", "-o", ".", "a.wav"},
                     2,
                     "ist eine der Quelldateien",
                     {}},
        ArgumentCase{"SameTargetTwice",
                     {"--ratio", "2", "-o", "set", "a.wav", "./a.wav"},
                     2,
                     "die Zieldatei 'set/a.wav' ist mehrfach genannt",
                     {}},
        ArgumentCase{"JobsNotACount",
                     {"-j", "0", "--ratio", "2", "-o", "set", "a.wav"},
                     2,
                     "--jobs: '0' ist keine Anzahl von 1 bis 1024",
                     {}},
        ArgumentCase{"ListWithoutFolder",
                     {"--to", "120", "--list", "l.txt"},
                     2,
                     "--list braucht -o ORDNER",
                     {}},
        ArgumentCase{"MissingSource",
                     {"missing.wav", "out.wav", "100", "120"},
                     1,
                     "tempolot-convert: missing.wav: Datei nicht gefunden",
                     {}},
        ArgumentCase{"UnreadableSource",
                     {"bad.wav", "out.wav", "100", "120"},
                     1,
                     "tempolot-convert: bad.wav: Die Quelldatei ist keine lesbare Audiodatei",
                     {}},
        ArgumentCase{"FormatAndNewFolders",
                     {"-q", "--ratio", "2", "-o", "x/y/z", "--format", ".flac", "a.wav", "b.flac"},
                     0,
                     "2 von 2 Dateien umgewandelt",
                     {"x/y/z/a.flac", "x/y/z/b.flac"}},
        ArgumentCase{
            "ShortOptionsTogether", {"-fqj1", "--ratio=2", "-oset", "a.wav"}, 0, "", {"set/a.wav"}},
        ArgumentCase{"ATargetInAFormatOnlyRead",
                     {"a.wav", "out.mkv", "120", "150"},
                     1,
                     "tempolot-convert: out.mkv: Das Zielformat MKV kann nur gelesen, nicht "
                     "geschrieben werden",
                     {}},
        ArgumentCase{"ASetInAFormatOnlyRead",
                     {"--ratio", "2", "-o", "set", "--format", "webm", "a.wav"},
                     1,
                     "tempolot-convert: set/a.webm: Das Zielformat WEBM kann nur gelesen",
                     {}},
        ArgumentCase{"Help", {"--help"}, 0, "Aufruf: tempolot-convert [OPTIONEN] QUELLE ZIEL", {}},
        ArgumentCase{"Version", {"--version"}, 0, "tempolot-convert 1.0.0\n", {}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

namespace {

// "\-" in roff is a plain hyphen.
std::string WithoutRoffEscapes(std::string text) {
    // After the backslash is erased, the position holds the hyphen itself, so the search goes on
    // from there and loses nothing: "\-\-ratio" becomes "--ratio". The text shrinks on each turn,
    // which ends the loop.
    for (auto at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

// The forms of the manual page's synopsis, each as man shows it on a line.
std::vector<std::string> ManPageForms() {
    // Reads the page line by line with one piece of state, whether the current section is the
    // synopsis. Words of one macro line are joined first, then the lines of one form, and a .br
    // begins the next form.
    std::ifstream page(TEMPOLOT_MAN_PAGE);
    // Starts with one empty form so that back() is valid from the first macro line on. A page
    // without the section yields a single empty string, which cannot equal the forms of --help.
    std::vector<std::string> forms(1);
    bool inSynopsis = false;
    for (std::string line; std::getline(page, line);) {
        // Each section heading sets the state anew, so the heading after the synopsis ends it. The
        // comparison is of whole lines and byte for byte, umlaut included.
        if (line.rfind(".SH", 0) == 0) {
            inSynopsis = line == ".SH ÜBERSICHT";
            continue;
        }
        if (!inSynopsis) continue;
        if (line == ".br") {
            forms.emplace_back();
            continue;
        }
        // The first word of a synopsis line is taken as its macro and dropped; the rest is what
        // the reader sees. Escapes go first, so that options come out with plain hyphens.
        std::istringstream words(WithoutRoffEscapes(line));
        std::string macro, word, piece;
        words >> macro;
        // The dot counts: ".B" has two characters and sets its words apart with spaces, while
        // ".RB" has three and runs them together, so ".RB [ \-k ]" gives "[-k]".
        const bool alternating = macro.size() == 3;  // .RB, .IR and the like: no space between
        while (words >> word) piece += (piece.empty() || alternating ? "" : " ") + word;
        forms.back() += (forms.back().empty() ? "" : " ") + piece;
    }
    return forms;
}

// The long options that `text` names.
std::set<std::string> LongOptions(const std::string& text) {
    // A match needs a lower-case letter after the two hyphens and ends at the first character that
    // is neither such a letter nor a hyphen, so "--ratio=2" counts as "--ratio" and placeholders
    // in capitals are left out. Being static, the pattern is compiled once.
    static const std::regex option("--[a-z][a-z-]*");
    // A set, so that an option named twice counts once and the order in the text does not matter
    // when two results are compared.
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

}  // namespace

// --help and the manual page show the same forms of the command and explain the same options.
TEST_F(ConvertCommand, HelpAndManualPageAgree) {
    const ProgramRun run = Run({"--help"});
    ASSERT_EQ(run.status, 0);
    std::istringstream help(run.out);
    std::vector<std::string> forms;
    // Each line is cut at the first double space after its start, where the explanation begins: "
    // -k, --keep-pitch  text" keeps only the part before "text". Otherwise an option merely
    // mentioned in another one's explanation would pass as explained.
    std::string explained;  // the help's option lines, each from its start
    for (std::string line; std::getline(help, line);) {
        // The first form shares its line with the heading. With those eight bytes gone it starts
        // with the program's name, and the test below treats it like the indented forms that
        // follow.
        if (line.rfind("Aufruf: ", 0) == 0) line.erase(0, 8);
        if (line.rfind("       tempolot-convert", 0) == 0 || line.rfind("tempolot-convert", 0) == 0)
            forms.push_back(line.substr(line.find('t')));
        else if (line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0)
            explained += line.substr(0, line.find("  ", line.find_first_not_of(' '))) + "\n";
    }
    // Compares vectors, so the forms must match in their wording, their spacing and their order.
    EXPECT_EQ(forms, ManPageForms());

    std::ifstream page(TEMPOLOT_MAN_PAGE);
    std::string entries;  // the line after each .TP of the page
    bool entry = false;
    // The flag is set in the loop's step, after the body has run, so inside the body it tells
    // whether the line before was .TP. Set in the body instead, it would pick the .TP lines
    // themselves.
    for (std::string line; std::getline(page, line); entry = line == ".TP")
        if (entry) entries += WithoutRoffEscapes(line) + "\n";
    EXPECT_EQ(LongOptions(explained), LongOptions(entries));
    // Two empty sets would also be equal, as would two that lost the same option. The fixed count
    // catches both, and has to be raised with each option that is added.
    EXPECT_EQ(LongOptions(explained).size(), 25u);
}

// Runs the same conversion twice, once through the program and once by calling ConvertWaveTempo in
// the test's own process, and compares whole files. Headers and tags are thereby covered along
// with the samples.
TEST_F(ConvertCommand, WritesWhatTheConverterWrites) {
    for (const std::string extension : {".wav", ".flac"}) {
        ASSERT_EQ(Run({"a.wav", "out" + extension, "120", "150"}).status, 0);
        RecordingSink sink;
        ConvertWaveTempo(folder / "a.wav", folder / ("twin" + extension), 120, 150, sink);
        EXPECT_EQ(ReadBytes(folder / ("out" + extension)), ReadBytes(folder / ("twin" + extension)))
            << extension;
    }
    // The same comparison for the form with a target folder: the copy takes the source's name
    // inside set, a folder that the run itself has to make. Going from 100 to 90 also covers
    // slowing down, where the copy is longer than its source.
    ASSERT_EQ(Run({"-q", "--from", "100", "--to", "90", "-o", "set", "b.flac"}).status, 0);
    RecordingSink sink;
    ConvertWaveTempo(folder / "b.flac", folder / "twin.flac", 100, 90, sink);
    EXPECT_EQ(ReadBytes(folder / "set/b.flac"), ReadBytes(folder / "twin.flac"));
}

// --start and --end write what the converter writes of that passage alone, in seconds of the
// source.
TEST_F(ConvertCommand, APassageIsWhatTheConverterWritesOfIt) {
    // The first passage has both ends and mixes the notations, plain seconds with a point and M:SS
    // with a comma. The second leaves out --end, so it runs to the end of the song, and keeps the
    // pitch.
    for (const std::vector<std::string>& passage :
         {std::vector<std::string>{"--start", "0.25", "--end", "0:00,75"},
          std::vector<std::string>{"--start", "0:00.25", "-k"}}) {
        std::vector<std::string> args = passage;
        // The second turn finds p.flac from the first and would be refused without -f; the direct
        // call below passes kReplaced for the same reason.
        for (const char* operand : {"b.flac", "p.flac", "120", "150", "-f", "-q"})
            args.push_back(operand);
        ASSERT_EQ(Run(args).status, 0);
        // Relies on -k standing last in its list. It decides both the pitch and the end of the
        // passage expected below.
        const bool kept = passage.back() == "-k";
        RecordingSink sink;
        // The passage is given in frames of the source: 0.25 s is 0.25 * 44100 = 11025 and 0.75 s
        // is 33075. Without --end it reaches 44100, the full length of b.flac.
        ConvertWaveTempo(folder / "b.flac", folder / "expected.flac", 120, 150, sink,
                         kept ? Pitch::kKept : Pitch::kFollowsTempo, Tags::kCarried,
                         ExistingTarget::kReplaced, Passage{11025, kept ? 44100 : 33075});
        EXPECT_EQ(ReadSound(folder / "p.flac").samples,
                  ReadSound(folder / "expected.flac").samples);
    }
}

TEST_F(ConvertCommand, FromTagTakesEachSourcesBpmTag) {
    // The title is there beside the tempo so that the source carries an ordinary tag too; the byte
    // comparison below then covers how both are carried over.
    WriteTags(folder / "b.flac", {{{"BPM", {"100"}}, {"TITLE", {"b"}}}, {}});
    ASSERT_EQ(Run({"-q", "--from", "tag", "--to", "125", "-o", "set", "b.flac"}).status, 0);
    RecordingSink sink;
    ConvertWaveTempo(folder / "b.flac", folder / "twin.flac", 100, 125, sink);
    EXPECT_EQ(ReadBytes(folder / "set/b.flac"), ReadBytes(folder / "twin.flac"));
    // The copy must state its new tempo. Had the old 100 been carried over, a later --from tag on
    // the copy would start from the wrong tempo.
    EXPECT_EQ(ReadTags(folder / "set/b.flac").texts.at("BPM"), std::vector<std::string>{"125"});

    // The fixture writes a.wav without a tempo tag. That comes to light only when the file is
    // read, hence status 1 for a failed file and not 2 for a wrong command line.
    const ProgramRun untagged = Run({"--from", "tag", "--to", "125", "-o", "set", "a.wav"});
    EXPECT_EQ(untagged.status, 1);
    EXPECT_NE(untagged.err.find("tempolot-convert: a.wav: Die Quelldatei hat keine Tempoangabe"),
              std::string::npos)
        << untagged.err;
    EXPECT_FALSE(Exists("set/a.wav"));
}

TEST_F(ConvertCommand, NoTagsWritesTheAudioAlone) {
    WriteTags(folder / "b.flac", FullTags());
    ASSERT_EQ(Run({"--no-tags", "b.flac", "bare.flac", "100", "125"}).status, 0);
    // The control run: the same source without the option keeps its pictures, which shows that the
    // bare copy lacks them because of --no-tags and not because tags were lost anyway.
    ASSERT_EQ(Run({"b.flac", "tagged.flac", "100", "125"}).status, 0);
    const TestTags bare = ReadTags(folder / "bare.flac");
    // The counts are unsigned, so their sum is 0 only if both tags are absent.
    EXPECT_EQ(bare.texts.count("TITLE") + bare.texts.count("BPM"), 0u);
    EXPECT_TRUE(bare.pictures.empty());
    EXPECT_EQ(ReadTags(folder / "tagged.flac").pictures, FullTags().pictures);
}

// Only the program's own lines reach standard error: libmpg123 has a note on the broken frame.
TEST_F(ConvertCommand, BrokenTagsAreAWarningInTheProgramsOwnWords) {
    WriteMp3WithHeadTag(folder / "in.mp3", Id3Tag(kOverrunningFrame));
    // Both ways of output are tried because the program draws a bar on a terminal and prints plain
    // lines through a pipe, and a library's own note could slip out in either.
    for (const bool terminal : {false, true}) {
        // The second turn writes to the same out.wav as the first, so -f is needed. On the
        // terminal the paths are full ones, since that run is given no working folder.
        const std::vector<std::string> args = {"-f", "in.mp3", "out.wav", "120", "150"};
        const ProgramRun run =
            terminal ? RunProgramOnTerminal(
                           kProgram, {"-f", folder / "in.mp3", folder / "out.wav", "120", "150"})
                     : Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Messages repeat the path as it was typed, so the expected text differs between the two
        // turns.
        const std::string in = terminal ? folder / "in.mp3" : "in.mp3";
        EXPECT_NE(
            run.err.find("tempolot-convert: " + in +
                         ": Warnung: Die Tags der Quelldatei konnten nicht übernommen werden"),
            std::string::npos)
            << run.err;
        for (const char* foreign : {"mpg123", "Note:", "error:", "Whoa"})
            EXPECT_EQ(run.err.find(foreign), std::string::npos) << run.err;
    }
    // The header of a plain WAV file takes 44 bytes; anything beyond that shows that the sound was
    // converted in spite of the broken tags.
    EXPECT_GT(fs::file_size(folder / "out.wav"), 44u);
}

TEST_F(ConvertCommand, ABadFileInTheMiddleStopsNoOther) {
    // With one job at a time and the bad file between two good ones, b.flac is still to be done
    // when the failure happens, so its copy proves that the run went on.
    const ProgramRun run =
        Run({"-j", "1", "--from", "120", "--to", "125", "-o", "set", "a.wav", "bad.wav", "b.flac"});
    // One failed file is enough for status 1, though two of the three were converted.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tempolot-convert: bad.wav: Die Quelldatei ist keine lesbare"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2 von 3 Dateien umgewandelt, 1 fehlgeschlagen\n"), std::string::npos);
    EXPECT_TRUE(Exists("set/a.wav"));
    EXPECT_TRUE(Exists("set/b.flac"));
    EXPECT_FALSE(Exists("set/bad.wav"));
    EXPECT_EQ(run.out, "");
}

TEST_F(ConvertCommand, ListsFromAFileAndFromStandardInput) {
    fs::create_directory(folder / "songs");
    fs::rename(folder / "a.wav", folder / "songs/a.wav");
    fs::rename(folder / "b.flac", folder / "songs/b.flac");
    // From a file: relative paths count from the list's folder, whatever the current one.
    const std::string list = "# warm-up\n\na.wav\t120\r\nb.flac\t126,5\n";
    // The list holds what the reader must cope with: a comment, an empty line, a line ending in CR
    // LF and a tempo with a decimal comma. A carriage return left on the line would become part of
    // the tempo 120.
    WriteBytes(folder / "songs/set.txt", Bytes(list.begin(), list.end()));
    // There is no --from because each line brings its own tempo. The target folder, unlike the
    // paths in the list, counts from the working folder, so the copies land in out and not in
    // songs/out.
    ProgramRun run = Run({"--to", "128", "-o", "out", "--list", "songs/set.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("2 von 2 Dateien umgewandelt\n"), std::string::npos) << run.err;
    // 44100 * 120 / 128 is 41343.75, cut to 41343 frames. The other file starts from 126.5 and
    // comes to 43583, so a tempo taken from the wrong line would show.
    EXPECT_EQ(ReadSound(folder / "out/a.wav").frames(), OutputFrames(44100, 120, 128));
    EXPECT_EQ(ReadSound(folder / "out/b.flac").frames(), OutputFrames(44100, 126.5, 128));
    // From standard input: relative paths count from the current folder.
    run = Run({"--to", "100", "-o", "in", "--format", "aiff", "--list", "-"}, "songs/a.wav\t100\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // From 100 to 100 nothing changes in length, so the count stays that of the source.
    EXPECT_EQ(ReadSound(folder / "in/a.aiff").frames(), 44100);
    // A line without its tempo is a usage error that names it.
    run = Run({"--to", "100", "-o", "in2", "--list", "-"}, "songs/a.wav\t100\nsongs/b.flac\n");
    // The first line of this list is complete and could be converted. The run must still refuse
    // the list as a whole, which the absent folder in2 shows.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Standardeingabe, Zeile 2: erwartet wird PFAD<TAB>VON"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists("in2"));
}

// What other programs leave in a list: a byte order mark before the first path, a tab with
// nothing after it (no tempo, so --from applies); and a folder named as the list.
TEST_F(ConvertCommand, ListsAsEditorsAndScriptsWriteThem) {
    WriteTags(folder / "b.flac", {{{"BPM", {"100"}}}, {}});
    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow: written in one piece, the "a" of a.wav would become part of "\xBF".
    const std::string list =
        "\xEF\xBB\xBF"
        "a.wav\t120\nb.flac\t\n";
    WriteBytes(folder / "set.txt", Bytes(list.begin(), list.end()));
    ProgramRun run = Run({"--from", "tag", "--to", "125", "-o", "out", "--list", "set.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The tempo on the line wins over --from tag, so a.wav converts from 120 although it has no
    // tag. b.flac has only a tab after its name and falls back to its tag: 44100 * 100 / 125 =
    // 35280 frames.
    EXPECT_EQ(ReadSound(folder / "out/a.wav").frames(), OutputFrames(44100, 120, 125));
    EXPECT_EQ(ReadSound(folder / "out/b.flac").frames(), OutputFrames(44100, 100, 125));

    fs::create_directory(folder / "lists");
    run = Run({"--to", "125", "-o", "out2", "--list", "lists"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--list: 'lists' ist ein Ordner"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("out2"));
}

TEST_F(ConvertCommand, AnExistingTargetIsReplacedOnlyWithForce) {
    // Round brackets make a hundred bytes of value 7; braces would make just the two bytes 100 and
    // 7. They are no valid WAV file, so old and new content cannot be confused.
    const Bytes old(100, 7);
    WriteBytes(folder / "out.wav", old);
    ProgramRun run = Run({"a.wav", "out.wav", "100", "120"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tempolot-convert: out.wav: Die Zieldatei gibt es schon"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(folder / "out.wav"), old);
    run = Run({"--force", "a.wav", "out.wav", "100", "120"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadSound(folder / "out.wav").frames(), OutputFrames(44100, 100, 120));
}

// A link named without a folder, to a file named without one: the copy goes to that file.
TEST_F(ConvertCommand, WritesThroughALinkInTheWorkingFolder) {
    WriteBytes(folder / "real.wav", Bytes(100, 7));
    // The link's text is relative and counts from the folder that holds the link. Neither name has
    // a folder part, so the program has to work out the target's folder where the paths give none.
    fs::create_symlink("real.wav", folder / "out.wav");
    const ProgramRun run = Run({"-f", "a.wav", "out.wav", "100", "120"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A finished copy renamed onto out.wav would replace the link by a file and leave real.wav as
    // it was. The link must survive and the sound must arrive behind it.
    EXPECT_TRUE(fs::is_symlink(folder / "out.wav"));
    EXPECT_EQ(ReadSound(folder / "real.wav").frames(), OutputFrames(44100, 100, 120));
    EXPECT_FALSE(Exists(".real.wav"));
}

TEST_F(ConvertCommand, DrawsItsBarOnATerminalAndOnlyLinesThroughAPipe) {
    WriteSound(folder / "long.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20));
    const ProgramRun terminal =
        RunProgramOnTerminal(kProgram, {folder / "long.wav", folder / "t.flac", "100", "50"});
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_NE(terminal.err.find("long.wav"), std::string::npos) << terminal.err;
    // These are the terminal's codes for one line up and for clearing that line; they appear only
    // if an earlier state of the bar is overwritten.
    EXPECT_NE(terminal.err.find("\x1b[1A\x1b[2K"), std::string::npos) << "no redrawing in place";
    EXPECT_NE(terminal.err.find("] "), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find(" %"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find(" -> " + folder / "t.flac"), std::string::npos);

    const ProgramRun piped = Run({"long.wav", "p.flac", "100", "50"});
    EXPECT_EQ(piped.status, 0);
    // Compared as a whole, so that neither a piece of the bar nor a control code can reach a log
    // file that catches standard error.
    EXPECT_EQ(piped.err, "long.wav -> p.flac\n");
    const ProgramRun quiet = Run({"-q", "long.wav", "q.flac", "100", "50"});
    EXPECT_EQ(quiet.err, "");
    const ProgramRun quietTerminal = RunProgramOnTerminal(
        kProgram, {"-q", folder / "long.wav", folder / "qt.flac", "100", "50"});
    EXPECT_EQ(quietTerminal.err, "");
}

// Far beyond the grace of under a second that a stop gives the work, so that a loaded machine
// meets it; bench/stop measures the time itself.
constexpr std::chrono::seconds kStopHeardWithin{10};

TEST_F(ConvertCommand, ASignalStopsItAtOnceLeavingNoTemporaryAndTheOldTarget) {
    WriteSound(folder / "long.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20));
    const auto half = static_cast<off_t>(fs::file_size(folder / "long.wav") / 2);
    const Bytes old(100, 7);
    // The expected status is 128 plus the signal's number, as shells report it: 130 for SIGINT,
    // which is 2, and 143 for SIGTERM, which is 15.
    const struct {
        int signal, status;
        std::vector<std::string> args;
        int pass;  // over the source, where its reads are held
    } cases[] = {
        {SIGINT, 130, {"-f", "long.wav", "out.flac", "100", "50"}, 1},
        {SIGTERM, 143, {"-f", "long.wav", "out.flac", "100", "50"}, 1},
        // Keeping the pitch: in the study pass, then in the processing pass.
        {SIGINT, 130, {"-k", "-f", "long.wav", "out.flac", "100", "50"}, 1},
        {SIGTERM, 143, {"-k", "-f", "long.wav", "out.flac", "100", "50"}, 2},
    };
    for (const auto& [signal, status, args, pass] : cases) {
        SCOPED_TRACE(testing::Message()
                     << signal << " on pass " << pass << (args[0] == "-k" ? " -k" : ""));
        // Written anew for each case, so that the comparison after the run does not depend on what
        // the case before left behind.
        WriteBytes(folder / "out.flac", old);
        const HeldReads held(folder / "long.wav", half, pass);
        // The signal must fall while there is something to clean up, so the condition holds only
        // once a file starting with ".out.flac." is in the folder. A signal sent earlier could
        // pass the test without touching the clean-up.
        SignalWhenHeld stop(held, signal, [&] {
            for (const std::string& name : folder.Names())
                if (name.rfind(".out.flac.", 0) == 0) return true;  // being written
            return false;
        });
        // std::ref makes the run call this very object. With a copy, sent and signalled(), which
        // are read below, would keep the values from before the run.
        const ProgramRun run =
            RunProgram(kProgram, args, "", folder.path().string(), std::ref(stop));
        const auto took = std::chrono::steady_clock::now() - stop.sent;
        // Ends the test here if no signal went out, since the status, the time and the leftovers
        // checked below would then say nothing about a stop.
        ASSERT_TRUE(stop.signalled()) << "never under way with its temporary: " << run.err;
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_LT(took, kStopHeardWithin);
        EXPECT_NE(run.err.find("tempolot-convert: abgebrochen"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(folder / "out.flac"), old);
        for (const std::string& name : folder.Names())
            EXPECT_EQ(name.find(".out.flac."), std::string::npos) << "temporary left: " << name;
    }
}

// As many temporaries live as files are converted at once; a stop removes every one.
TEST_F(ConvertCommand, TwoHundredAtOnceStoppedLeaveNoTemporary) {
    WriteSound(folder / "long.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4));
    std::vector<std::string> args = {"-j", "200",      "--from", "100", "--to",
                                     "50", "--format", "flac",   "-o",  "set"};
    // Two hundred sources without two hundred copies: each hard link is another name for the same
    // data. Their names differ, so each has a target of its own in set.
    for (int i = 0; i < 200; ++i) {
        const std::string name = std::string("held").append(std::to_string(i)).append(".wav");
        fs::create_hard_link(folder / "long.wav", folder / name);
        args.push_back(name);
    }
    // Made before the run because the condition below lists the folder and may be called before
    // the program has got that far; listing a folder that does not exist throws.
    fs::create_directory(folder / "set");
    // Every one held halfway through its source until the stop is heard.
    const HeldReads held(folder / "held",
                         static_cast<off_t>(fs::file_size(folder / "long.wav") / 2));
    // Keeps the highest number seen, so that a failure reports how many temporaries lived at once,
    // and not merely that 200 was not reached.
    std::size_t mostLive = 0;
    SignalWhenHeld stop(held, SIGTERM, [&] {
        std::size_t live = 0;
        // Counts afresh on each call, adding 1 for each name with ".tempolot-" in it. Only when
        // all 200 are there together is the signal due, so each job has a temporary to remove.
        for (const auto& entry : fs::directory_iterator(folder / "set"))
            live += entry.path().filename().string().find(".tempolot-") != std::string::npos;
        mostLive = std::max(mostLive, live);
        return live == 200;
    });
    const ProgramRun run = RunProgram(kProgram, args, "", folder.path().string(), std::ref(stop));
    EXPECT_EQ(mostLive, 200u) << "fewer at once than were started";
    EXPECT_EQ(run.status, 143) << run.err;
    for (const auto& entry : fs::directory_iterator(folder / "set"))  // and finished copies
        EXPECT_EQ(entry.path().filename().string().find(".tempolot-"), std::string::npos)
            << "temporary left: " << entry.path();
}

// A file system that really fills (root may mount one; elsewhere the test says it is skipped):
// refused by the room it lacks where the size is known, failing at the write where it is not,
// each naming the target and keeping the old one.
TEST_F(ConvertCommand, ARealFullDiskFailsEachFormatKeepingTheOldTarget) {
    fs::create_directory(folder / "small");
    if (mount("tempolot-test", (folder / "small").c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "no small file system to fill: mounting a tmpfs needs root ("
                     << std::strerror(errno) << ")";
    // Unmounts on each way out of the test, a failed assertion included. It is a local object, so
    // it goes before the fixture's folder member does. MNT_DETACH takes the mount out of the tree
    // even if something still has it open.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder / "small"};
    // Two minutes of noise: more than the room in every format.
    Sound noise{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, {}};
    // A fixed start value makes the noise the same on each run. The 32-bit product wraps by
    // definition, and the upper 16 bits give the sample, halved: the first seed is 1015568748, its
    // upper half 15496, the sample 7748. Noise barely compresses, so FLAC overflows the small disk
    // too.
    uint32_t seed = 1;
    for (int i = 0; i < 2 * 48000 * 120; ++i) {
        seed = seed * 1664525 + 1013904223;
        noise.samples.push_back(static_cast<int16_t>(seed >> 16) / 2);
    }
    WriteSound(folder / "noise.wav", noise);
    const Bytes old(500, 9);
    // The size of WAV and AIFF follows from the length: 11520000 samples of 2 bytes, stretched by
    // 120 / 100, are 27648000 bytes, the 28 MB of the message. How much is free varies, so the
    // expected text stops before it. For the other formats the message ends at once, which the
    // line break in the text checks.
    const struct {
        const char* target;
        bool keepPitch;
        const char* message;  // its start
    } cases[] = {
        {"small/out.wav", false, "Zu wenig Speicherplatz: 28 MB nötig, "},
        {"small/out.aiff", false, "Zu wenig Speicherplatz: 28 MB nötig, "},
        {"small/out.flac", false, "Zu wenig Speicherplatz\n"},
        {"small/out.ogg", false, "Zu wenig Speicherplatz\n"},
        {"small/out.opus", false, "Zu wenig Speicherplatz\n"},
        {"small/out.mp3", false, "Zu wenig Speicherplatz\n"},
        {"small/out.mp3", true, "Zu wenig Speicherplatz\n"},
        {"small/out.m4a", false, "Zu wenig Speicherplatz\n"},
    };
    for (const auto& [target, keepPitch, message] : cases) {
        SCOPED_TRACE(std::string(target) + (keepPitch ? " -k" : ""));
        WriteBytes(folder / target, old);
        std::vector<std::string> args = {"-f", "--no-tags", "noise.wav", target, "120", "100"};
        if (keepPitch) args.insert(args.begin(), "-k");
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        // Message and prefix are searched as one piece, so the error must name the target that
        // could not be written, not the source.
        const std::string said = std::string("tempolot-convert: ").append(target).append(": ");
        EXPECT_NE(run.err.find(said + message), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(folder / target), old);
        // The listing must hold the old target and nothing else: a temporary left behind would
        // show up here by its name and would also take room from the next case.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder / "small"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{fs::path(target).filename().string()});
        // Without this the next case would find two names in the listing above.
        fs::remove(folder / target);
    }
}

TEST_F(ConvertCommand, KeepPitchKeepsTheToneInEveryForm) {
    // The bytes spell one list line, a.wav, a tab, 120 and a line break; --to 150 then gives the
    // same factor of 1.25 as the other two forms.
    WriteBytes(folder / "set.txt", {'a', '.', 'w', 'a', 'v', '\t', '1', '2', '0', '\n'});
    const std::vector<std::pair<std::vector<std::string>, std::string>> forms{
        {{"-k", "a.wav", "k.wav", "120", "150"}, "k.wav"},
        {{"--keep-pitch", "--ratio", "1,25", "-o", "set", "a.wav"}, "set/a.wav"},
        {{"-k", "--to", "150", "-o", "list", "--list", "set.txt"}, "list/a.wav"}};
    // About 350.9 Hz. Had the pitch followed the tempo, the tone would sit at 1.25 times that,
    // about 438.7 Hz, so the half hertz allowed below leaves no doubt.
    const double tone = 0.05 * 44100 / (2 * M_PI);  // Tone's frequency
    for (const auto& [args, target] : forms) {
        const ProgramRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound result = ReadSound(folder / target);
        // The length must still change as in a plain conversion, to 35280 frames; an untouched
        // copy of the source would pass the check of the tone alone.
        EXPECT_EQ(result.frames(), OutputFrames(44100, 120, 150)) << target;
        EXPECT_NEAR(PeakNear(ChannelOf(result, 0), 44100, tone, 20), tone, 0.5) << target;
    }
}

TEST_F(ConvertCommand, EachErrorNamesTheFileAtFault) {
    fs::create_directory(folder / "Musik");
    // Opening a pipe that has no writer blocks, so the program has to look at the kind of file
    // before it opens it. Otherwise the rows with pipe would hang instead of failing.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Each row is a well-formed command, hence status 1 throughout. The path at the start of the
    // line may be the source or the target, whichever is at fault. /sys stands for a folder that
    // takes no new file even from root, so that row holds whoever runs the tests.
    const struct {
        std::vector<std::string> args;
        std::string line;  // all that it says
    } cases[] = {
        {{"a.wav", "nowhere/o.wav", "120", "150"}, "nowhere/o.wav: Der Zielordner existiert nicht"},
        {{"a.wav", "a.wav/o.wav", "120", "150"}, "a.wav/o.wav: Der Zielordner existiert nicht"},
        {{"a.wav", "Musik", "120", "150"}, "Musik: Das Ziel ist ein Ordner"},
        {{"--force", "a.wav", "Musik", "120", "150"}, "Musik: Das Ziel ist ein Ordner"},
        {{"--ratio", "2", "-o", "Musik", "Musik"}, "Musik: Die Quelldatei ist ein Ordner"},
        {{"a.wav", "/sys/tempolot-o.wav", "120", "150"},
         "/sys/tempolot-o.wav: In den Zielordner darf nicht geschrieben werden"},
        {{"Musik", "out.wav", "120", "150"}, "Musik: Die Quelldatei ist ein Ordner"},
        {{"--detect", "Musik"}, "Musik: Die Quelldatei ist ein Ordner"},
        {{"pipe", "out.wav", "120", "150"}, "pipe: Die Quelldatei ist keine reguläre Datei"},
        {{"--from", "auto", "--to", "150", "pipe", "out.wav"},
         "pipe: Die Quelldatei ist keine reguläre Datei"},
        {{"--detect", "pipe"}, "pipe: Die Quelldatei ist keine reguläre Datei"},
        {{"/dev/null", "out.wav", "120", "150"},
         "/dev/null: Die Quelldatei ist keine reguläre Datei"},
        {{"none.wav", "out.wav", "120", "150"}, "none.wav: Datei nicht gefunden"},
    };
    // Counted after Musik and the pipe were made, so it covers them; a row that created or left a
    // file would raise the number.
    const auto before = folder.Names();
    for (const auto& c : cases) {
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 1) << c.line;
        // Compares the whole of standard error: one line, with no usage text and no summary after
        // it.
        EXPECT_EQ(run.err, "tempolot-convert: " + c.line + "\n");
        EXPECT_EQ(folder.Names().size(), before.size()) << c.line << ": a file was made";
        EXPECT_TRUE(fs::is_empty(folder / "Musik")) << c.line;
    }
}

// A list on a pipe that nobody writes: opening it blocks, as a stalled network share would.
class BlockedCommand : public ConvertCommand {
protected:
    BlockedCommand() { mkfifo((folder / "list").c_str(), 0600); }

    // Runs it on the list and, once it waits for the list, sends `signals`, each once the one
    // before was taken; returns its run and the time from the last signal to its end. One that
    // does not end is killed after a generous guard.
    std::pair<ProgramRun, std::chrono::duration<double>> Stopped(std::vector<int> signals) {
        // Taken at the moment a signal is sent and overwritten by the next one, so the time
        // returned counts from the last signal only.
        std::chrono::steady_clock::time_point last{};
        const auto start = std::chrono::steady_clock::now();
        int sent = 0;
        // The function passed last is called again and again with the process number while the
        // program runs. Each call either waits for its moment or sends one signal, and it never
        // blocks itself.
        const ProgramRun run = RunProgram(
            kProgram, {"--to", "128", "-o", "set", "--list", "list"}, "", folder.path().string(),
            [&](pid_t pid) {
                const auto now = std::chrono::steady_clock::now();
                // Keeps a program that ignores its signals from hanging the whole test run. Its
                // status then differs from the expected one and the test fails.
                if (now - start > std::chrono::seconds(60)) kill(pid, SIGKILL);  // it did not hear
                if (signals.empty()) return;
                // The first signal waits until the process sleeps in the kernel function where
                // opening a named pipe waits for the other end, so it meets a call that really
                // blocks. A later one waits until the one before is no longer pending: two pending
                // signals of the same number merge into one, and a second Ctrl-C would be lost.
                if (sent == 0 ? !WaitsIn(pid, "wait_for_partner") : SignalPending(pid, sent))
                    return;
                sent = signals.front();
                kill(pid, sent);
                signals.erase(signals.begin());
                last = now;
            });
        // A program that ended early, without reaching the list, leaves signals unsent; the status
        // and time returned would then describe some other failure.
        EXPECT_TRUE(signals.empty()) << "it never waited for its list";
        return {run, std::chrono::steady_clock::now() - last};
    }
};

TEST_F(BlockedCommand, AStopIsHeardWhileACallBlocks) {
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const auto [run, took] = Stopped({signal});
        EXPECT_EQ(run.status, status) << run.err;
        // Exactly one line: the stop is reported once, with no second message about the list that
        // could not be read.
        EXPECT_EQ(run.err, "tempolot-convert: abgebrochen\n");
        EXPECT_LT(took, kStopHeardWithin);
        EXPECT_FALSE(Exists("set/a.wav"));
    }
}

TEST_F(BlockedCommand, ASecondCtrlCEndsItAtOnce) {
    const auto [run, took] = Stopped({SIGINT, SIGINT});
    EXPECT_EQ(run.status, 130) << run.err;
    // The same single line as after one signal, so the second must neither repeat the message nor
    // cut it off.
    EXPECT_EQ(run.err, "tempolot-convert: abgebrochen\n");
    // Sent as soon as the first was taken: ended well before the first one's grace of 800 ms
    // would have ended it (bench/stop measures how soon).
    EXPECT_LT(took, std::chrono::milliseconds(600));
}

class DetectingCommand : public ConvertCommand {
protected:
    DetectingCommand() {
        // Two tempi in two formats, so that results swapped between files or a tempo taken from
        // the wrong one would show. The fixture's one-second a.wav stays beside them as the file
        // too short to detect.
        for (const auto& [name, bpm] : {std::pair{"s1.wav", 123.45}, std::pair{"s2.flac", 97.0}}) {
            SongPattern song{bpm, 20};
            song.bass = true;
            Sound sound = MakeSong(song);
            if (std::string(name).find(".flac") != std::string::npos)
                sound.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            WriteSound(folder / name, sound);
        }
    }

    // The tempo that --detect prints for `file`, checked for its form: FILE<TAB>TEMPO with
    // three decimals and a point<TAB>CONFIDENCE with two; -1 where the line is missing or wrong.
    static double Printed(const std::string& out, const std::string& file) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // The tab belongs to the search text, so that a file whose name merely begins the same
            // is not taken for this one.
            if (line.rfind(file + "\t", 0) != 0) continue;
            const std::string rest = line.substr(file.size() + 1);
            const auto tab = rest.find('\t');
            // For "123.450" the tab is at 7 and the point at 3, four places before it. Asking for
            // at least 5 demands a digit before the point and also keeps the unsigned tab - 4 from
            // wrapping round.
            if (tab == std::string::npos || tab < 5 || rest[tab - 4] != '.') return -1;
            const std::string confidence = rest.substr(tab + 1);
            // Accepts forms such as "0.93" and "1.00": four characters with the point second, and
            // a value of at most 1.
            if (confidence.size() != 4 || confidence[1] != '.' || std::stod(confidence) > 1)
                return -1;
            return std::stod(rest.substr(0, tab));
        }
        // No tempo in these tests lies near -1, so a missing or malformed line makes the
        // comparison fail without a check of its own.
        return -1;
    }
};

TEST_F(DetectingCommand, DetectPrintsFileTempoAndConfidenceForScripts) {
    // Two files that can be detected alternate with one too short and one that does not exist, so
    // the second result comes after a failure and the last file fails as well.
    const ProgramRun run = Run({"--detect", "s1.wav", "a.wav", "s2.flac", "missing.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NEAR(Printed(run.out, "s1.wav"), 123.45, 0.02) << run.out;
    EXPECT_NEAR(Printed(run.out, "s2.flac"), 97.0, 0.02) << run.out;
    EXPECT_LT(run.out.find("s1.wav"), run.out.find("s2.flac"));  // in the order given
    // Scripts read standard output, so it holds one line for each success and nothing about the
    // failures.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_NE(
        run.err.find("tempolot-convert: a.wav: Die Datei ist zu kurz, um ein Tempo zu erkennen\n"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tempolot-convert: missing.wav: Datei nicht gefunden\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("2 von 4 Dateien erkannt, 2 fehlgeschlagen"), std::string::npos);
    EXPECT_EQ(Run({"--detect", "s1.wav"}).status, 0);
    EXPECT_EQ(Run({"--detect", "--to", "120", "s1.wav"}).status, 2);
}

TEST_F(DetectingCommand, RangeChoosesTheOctaveOfDetectedTempi) {
    // The song at 123.45 is reported at the octave that fits the range: half of it, 61.725, lies
    // in 40 to 100, and twice it, 246.9, in 150.5 to 400. Doubling the tempo doubles its error,
    // hence the wider tolerance for the second.
    EXPECT_NEAR(Printed(Run({"--detect", "--range", "40-100", "s1.wav"}).out, "s1.wav"), 61.725,
                0.02);
    EXPECT_NEAR(Printed(Run({"--detect", "--range=150,5-400", "s1.wav"}).out, "s1.wav"), 246.9,
                0.04);
    // The target equals the halved tempo, so the copy must keep its length. Had the conversion
    // ignored --range and started from 123.45, the copy would be about twice as long.
    const ProgramRun converted =
        Run({"--from", "auto", "--to", "61.725", "--range", "40-100", "-o", "slow", "s1.wav"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_NEAR(static_cast<double>(ReadSound(folder / "slow/s1.wav").frames()),
                static_cast<double>(ReadSound(folder / "s1.wav").frames()), 20);
    // MAX must be at least twice MIN so that each tempo has an octave inside: with 70-100, a song
    // at 60 has 120 above the range and 60 below it. The last row meets that rule and consists of
    // valid numbers, so it needs the limit of 1000 BPM.
    const std::pair<const char*, const char*> wrong[] = {
        {"100-40", "'100-40' ist kein Bereich MIN-MAX mit MAX ab 2 × MIN"},
        {"70-100", "'70-100' ist kein Bereich MIN-MAX mit MAX ab 2 × MIN"},
        {"70", "'70' ist kein Bereich MIN-MAX mit MAX ab 2 × MIN"},
        {"0-180", "'0-180' ist kein Bereich MIN-MAX mit MAX ab 2 × MIN"},
        {"siebzig-180", "'siebzig' ist keine Zahl"},
        {"1e300-1e308", "'1e300-1e308' reicht über 1000 BPM hinaus"}};
    for (const auto& [range, message] : wrong) {
        const ProgramRun run = Run({"--detect", "--range", range, "s1.wav"});
        EXPECT_EQ(run.status, 2) << range;
        // Searching backwards from position 0 finds a match only at the very start, so the message
        // must be the first thing printed; whatever follows it is left open.
        EXPECT_EQ(run.err.rfind(std::string("tempolot-convert: --range: ") + message + "\n", 0), 0u)
            << run.err;
        EXPECT_TRUE(run.out.empty()) << range;
    }
    // With both tempi given there is nothing to detect. The option would have no effect, so the
    // program refuses it instead of dropping it silently.
    const ProgramRun fixedTempo = Run({"--range", "40-100", "s1.wav", "out.wav", "120", "128"});
    EXPECT_EQ(fixedTempo.status, 2);
    EXPECT_NE(fixedTempo.err.find(
                  "--range gilt nur mit --detect, --beats, --straighten, --tag-bpm oder --from "
                  "auto"),
              std::string::npos)
        << fixedTempo.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
}

TEST_F(DetectingCommand, FromAutoConvertsEachSourceFromItsOwnTempo) {
    const ProgramRun run = Run({"--from", "auto", "--to", "128", "-o", "set", "s1.wav", "s2.flac"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected length uses the tempo that --detect prints, not the 123.45 the song was made
    // with, so a small error of detection does not count against the conversion.
    EXPECT_NEAR(
        static_cast<double>(ReadSound(folder / "set/s1.wav").frames()),
        static_cast<double>(OutputFrames(ReadSound(folder / "s1.wav").frames(),
                                         Printed(Run({"--detect", "s1.wav"}).out, "s1.wav"), 128)),
        20);  // within the three decimals printed
    // Detects the copies again, which checks the result by ear, so to speak: both songs, from
    // different tempi, must end at 128.
    const ProgramRun after = Run({"--detect", "set/s1.wav", "set/s2.flac"});
    EXPECT_NEAR(Printed(after.out, "set/s1.wav"), 128, 0.05) << after.out;
    EXPECT_NEAR(Printed(after.out, "set/s2.flac"), 128, 0.05) << after.out;
    // A list line without its tempo takes the detected one; a line with one keeps it.
    const ProgramRun listed = Run({"--from", "auto", "--to", "100", "-o", "listed", "--list", "-"},
                                  "s1.wav\ns2.flac\t100\n");
    EXPECT_EQ(listed.status, 0) << listed.err;
    // From 100 to 100 the length stays the same. Had the detected tempo of about 97 replaced the
    // one on the line, the copy would be shorter by some 3 percent.
    EXPECT_EQ(ReadSound(folder / "listed/s2.flac").frames(),
              ReadSound(folder / "s2.flac").frames());
    EXPECT_NEAR(Printed(Run({"--detect", "listed/s1.wav"}).out, "listed/s1.wav"), 100, 0.05);
}

}  // namespace
