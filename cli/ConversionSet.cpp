/*
 * Turns the parsed options into a list of conversions along one of three ways: straightening, an
 * output folder, or one source with one target. Each way refuses the options that do not fit it by
 * throwing UsageError, so the first conflict met is the one reported. The finished list then goes
 * through CheckTargets, which needs all of it at once because a target can clash with the source
 * of a later entry. An empty source tempo is passed along as it is, for the caller to fill in from
 * the file.
 */
#include "cli/ConversionSet.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "cli/NumberArgument.h"
#include "cli/UsageError.h"

namespace fs = std::filesystem;

namespace {

struct Song {
    std::string path;
    std::optional<double> tempo;  // VON, from its list line; none: the source's own
};

// PFAD<TAB>VON per line, or PFAD alone where `tempoOptional`; blank lines and comments skipped;
// relative paths from `base`.
std::vector<Song> ReadList(std::istream& in, const std::string& name, const fs::path& base,
                           bool tempoOptional) {
    std::vector<Song> songs;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline cuts at the line feed only, so a list with CRLF line ends leaves a carriage
        // return that would spoil the number, or the path on a line without one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The byte order mark some editors put before the first line.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // A tab with nothing after it gives no tempo, as no tab does.
        for (auto tab = line.rfind('\t');
             tab != std::string::npos && line.find_first_not_of(' ', tab + 1) == std::string::npos;
             tab = line.rfind('\t'))
            line.erase(tab);
        // A '#' counts only in the very first column; after a blank it belongs to a path.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        const std::string where = name + ", Zeile " + std::to_string(number);
        // The last tab divides the line, so a path may hold tabs itself: "a<TAB>b.wav<TAB>120"
        // gives the path "a<TAB>b.wav" and the tempo 120.
        const auto tab = line.rfind('\t');
        // A tab in first place means there is a tempo but no path, which is refused even where the
        // tempo is optional.
        if (tab == 0 || (tab == std::string::npos && !tempoOptional))
            throw UsageError(where + ": erwartet wird PFAD<TAB>VON");
        // Without a tab the length is npos, and substr takes the whole line as the path.
        const fs::path path = line.substr(0, tab);
        const std::string full = (path.is_absolute() ? path : base / path).string();
        if (tab == std::string::npos)
            songs.push_back({full, std::nullopt});
        else
            songs.push_back({full, PositiveArgument(line.substr(tab + 1), where)});
    }
    return songs;
}

std::vector<Song> ListedSongs(const std::string& list, std::istream& standardInput,
                              bool tempoOptional) {
    // The empty base leaves relative paths as they are, so they count from the working directory.
    if (list == "-") return ReadList(standardInput, "Standardeingabe", fs::path(), tempoOptional);
    std::error_code ignored;
    // Asked first because opening a folder as a stream can succeed and then look like an empty
    // list. A path that does not exist gives false here and fails at the opening below.
    if (fs::is_directory(list, ignored)) throw UsageError("--list: '" + list + "' ist ein Ordner");
    std::ifstream file(list);
    if (!file) throw UsageError("--list: '" + list + "' lässt sich nicht lesen");
    return ReadList(file, list, fs::path(list).parent_path(), tempoOptional);
}

std::string TargetIn(const std::string& folder, const std::string& source,
                     const std::optional<std::string>& format) {
    // Only the file name is kept, so a/x.wav and b/x.wav both lead to x.wav in the folder;
    // CheckTargets refuses such a pair.
    fs::path name = fs::path(source).filename();
    // Only the last extension is exchanged: "mix.v2.mp3" with format "flac" becomes "mix.v2.flac".
    if (format) name.replace_extension("." + *format);
    return (fs::path(folder) / name).string();
}

// One spelling per file: the same file, however it is named, compares equal.
std::string Identity(const std::string& path) {
    std::error_code ignored;
    // The weak form also takes paths whose last parts do not exist yet, as with most targets. When
    // it fails the result is empty, and the absolute path tidied by its text alone has to do.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path), ignored);
    return canonical.empty() ? fs::absolute(path).lexically_normal().string() : canonical.string();
}

void CheckTargets(const std::vector<Conversion>& conversions) {
    std::set<std::string> sources;
    // All sources are gathered before the first target is looked at: with A to B and then B to C,
    // B is refused, since the first conversion would overwrite what the second reads.
    for (const Conversion& c : conversions) sources.insert(Identity(c.source));
    std::set<std::string> targets;
    for (const Conversion& c : conversions) {
        const std::string target = Identity(c.target);
        if (!targets.insert(target).second)
            throw UsageError("die Zieldatei '" + c.target + "' ist mehrfach genannt");
        if (sources.count(target))
            throw UsageError("die Zieldatei '" + c.target + "' ist eine der Quelldateien");
    }
}

struct Tempi {
    std::optional<double> from;  // none: the source's own
    double to;
};

// VON and NACH of the operand sources: --from (a number, auto or tag) and --to, or --ratio R as 1
// and R.
std::optional<Tempi> OptionTempi(const Arguments& a) {
    // The ratio is set as the tempi 1 and R, so 1.25 is handled from here on like a change from 1
    // to 1.25 BPM.
    if (a.ratio) {
        if (a.from || TempoFromSource(a) || a.to)
            throw UsageError("--ratio ersetzt --from und --to");
        return Tempi{1.0, *a.ratio};
    }
    if ((a.from || TempoFromSource(a)) && a.to) return Tempi{a.from, *a.to};
    // Also the result when only one half of the pair is given; each caller decides what to say
    // about that.
    return std::nullopt;
}

ConversionSet OneFile(const Arguments& a) {
    if (a.list) throw UsageError("--list braucht -o ORDNER");
    if (a.format) throw UsageError("--format gilt nur mit -o ORDNER");
    const auto& operands = a.operands;
    const auto tempi = OptionTempi(a);
    if (operands.empty()) throw UsageError("keine Quelldatei angegeben");
    if (tempi) {
        if (operands.size() != 2) throw UsageError("erwartet werden QUELLE und ZIEL");
        return {{{operands[0], operands[1], tempi->from, tempi->to}}, std::nullopt};
    }
    // Without a full pair, any one of these options is half a pair. Only when none is given do the
    // tempi come as third and fourth operands.
    if (a.from || TempoFromSource(a) || a.to) throw UsageError("--from und --to gehören zusammen");
    if (operands.size() != 4) throw UsageError("erwartet werden QUELLE ZIEL VON NACH");
    return {{{operands[0], operands[1], PositiveArgument(operands[2], "VON"),
              PositiveArgument(operands[3], "NACH")}},
            std::nullopt};
}

ConversionSet IntoFolder(const Arguments& a, std::istream& standardInput) {
    ConversionSet set{{}, a.outputDir};
    const auto tempi = OptionTempi(a);
    // A list alone passes without a full pair, as its lines can bring their own tempi. The loop
    // below reads tempi only when there are operands, which this check covers.
    if (!a.operands.empty() && !tempi)
        throw UsageError("für QUELLE... fehlen --from VON und --to NACH (oder --ratio R)");
    for (const std::string& source : a.operands)
        set.conversions.push_back(
            {source, TargetIn(*a.outputDir, source, a.format), tempi->from, tempi->to});
    if (a.list) {
        if (!a.to) throw UsageError("--list braucht --to NACH");
        if (a.ratio) throw UsageError("--list nimmt kein --ratio: die Liste nennt die Tempi");
        for (const Song& song : ListedSongs(*a.list, standardInput, TempoFromSource(a)))
            set.conversions.push_back(
                {song.path, TargetIn(*a.outputDir, song.path, a.format), song.tempo, *a.to});
    }
    // Reached as well by a list that holds nothing but blank lines and comments.
    if (set.conversions.empty()) throw UsageError("keine Quelldatei angegeben");
    return set;
}

// QUELLE ZIEL or -o ORDNER QUELLE..., with --to NACH or without.
ConversionSet Straightening(const Arguments& a) {
    if (a.from || TempoFromSource(a) || a.ratio)
        throw UsageError("--straighten nimmt kein --from und kein --ratio: es folgt dem Lied");
    if (a.list) throw UsageError("--straighten nimmt kein --list");
    if (a.format && !a.outputDir) throw UsageError("--format gilt nur mit -o ORDNER");
    if (a.operands.empty()) throw UsageError("keine Quelldatei angegeben");
    const double to = a.to.value_or(0);
    if (!a.outputDir) {
        if (a.operands.size() != 2)
            throw UsageError("erwartet werden --straighten QUELLE ZIEL, ohne VON und NACH");
        return {{{a.operands[0], a.operands[1], std::nullopt, to}}, std::nullopt};
    }
    ConversionSet set{{}, a.outputDir};
    for (const std::string& source : a.operands)
        set.conversions.push_back(
            {source, TargetIn(*a.outputDir, source, a.format), std::nullopt, to});
    return set;
}

}  // namespace

ConversionSet PlanConversions(const Arguments& arguments, std::istream& standardInput) {
    // Straightening is asked for first because it handles both forms, with a folder and without.
    ConversionSet set = arguments.straighten  ? Straightening(arguments)
                        : arguments.outputDir ? IntoFolder(arguments, standardInput)
                                              : OneFile(arguments);
    CheckTargets(set.conversions);
    return set;
}
