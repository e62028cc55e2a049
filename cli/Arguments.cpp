/*
 * Turns the command line into one Arguments value, reading the words from left to right. Each word
 * is an operand, the end marker "--", a group of short options or a long option. Both option forms
 * look their entry up in the same table, whose function checks the value and stores it in the
 * Arguments being filled. The two option readers may use up the following word as a value, so they
 * hand the loop the index of the last word they consumed. Bad input ends the parse with a
 * UsageError, so the caller gets no half-filled result.
 */
#include "cli/Arguments.h"

#include <cmath>
#include <functional>
#include <map>

#include "cli/NumberArgument.h"
#include "cli/UsageError.h"

namespace {

// One row of the option table, keyed there by its long name. With takesValue false, apply is
// called with an empty string, which those entries ignore.
struct Option {
    char shortName;  // 0: none
    bool takesValue;
    std::function<void(Arguments&, const std::string&)> apply;
};

int JobCount(const std::string& text) {
    const double value = NumberArgument(text, "--jobs");
    // The range is tested first, so that a huge number is turned away before the cast to int,
    // which could not hold it. The cast then finds fractions: 2.5 becomes 2, differs, and is
    // refused.
    if (value < 1 || value > 1024 || value != static_cast<int>(value))
        throw UsageError("--jobs: '" + text + "' ist keine Anzahl von 1 bis 1024");
    return static_cast<int>(value);
}

// Drops one leading dot, so ".flac" and "flac" both give "flac". A lone ".", "tar.gz" and anything
// with a slash are refused.
std::string Extension(const std::string& text) {
    const std::string extension = !text.empty() && text[0] == '.' ? text.substr(1) : text;
    if (extension.empty() || extension.find_first_of("/.") != std::string::npos)
        throw UsageError("--format: '" + text + "' ist keine Dateiendung");
    return extension;
}

// "MIN-MAX", each a number as elsewhere, MAX at least twice MIN so that an octave always fits,
// and no higher than any music's tempo goes.
constexpr double kHighestRangeEnd = 1000;

TempoRange Range(const std::string& text) {
    // The search starts at the second character, so a leading minus stays with the first number:
    // "-5-10" splits into "-5" and "10" and then fails the test for a positive minimum.
    const auto dash = text.find('-', 1);
    const auto invalid = [&] {
        return UsageError("--range: '" + text + "' ist kein Bereich MIN-MAX mit MAX ab 2 × MIN");
    };
    if (dash == std::string::npos) throw invalid();
    const double lowest = NumberArgument(text.substr(0, dash), "--range");
    const double highest = NumberArgument(text.substr(dash + 1), "--range");
    // The comparisons are negated so that a NaN fails them too. "60-120" passes because 120 is at
    // least 2 × 60; "70-130" does not, as it would need 140.
    if (!(lowest > 0) || !(highest >= 2 * lowest) || !std::isfinite(highest)) throw invalid();
    if (highest > kHighestRangeEnd)
        throw UsageError("--range: '" + text + "' reicht über 1000 BPM hinaus");
    return {lowest, highest};
}

// Built on the first call and unchanged afterwards, so pointers and references to its entries stay
// valid between calls.
const std::map<std::string, Option>& Options() {
    static const std::map<std::string, Option> options = {
        {"from",
         {0, true,
          [](Arguments& a, const std::string& v) {
              // The two words only set their flags and leave the number in from alone; other text
              // must parse as a positive number.
              if (v == "auto")
                  a.fromAuto = true;
              else if (v == "tag")
                  a.fromTag = true;
              else
                  a.from = PositiveArgument(v, "--from");
          }}},
        {"to",
         {0, true, [](Arguments& a, const std::string& v) { a.to = PositiveArgument(v, "--to"); }}},
        {"ratio",
         {0, true,
          [](Arguments& a, const std::string& v) { a.ratio = PositiveArgument(v, "--ratio"); }}},
        {"output-dir", {'o', true, [](Arguments& a, const std::string& v) { a.outputDir = v; }}},
        {"format", {0, true, [](Arguments& a, const std::string& v) { a.format = Extension(v); }}},
        {"list", {0, true, [](Arguments& a, const std::string& v) { a.list = v; }}},
        {"force", {'f', false, [](Arguments& a, const std::string&) { a.force = true; }}},
        {"keep-pitch", {'k', false, [](Arguments& a, const std::string&) { a.keepPitch = true; }}},
        {"no-tags", {0, false, [](Arguments& a, const std::string&) { a.noTags = true; }}},
        {"jobs", {'j', true, [](Arguments& a, const std::string& v) { a.jobs = JobCount(v); }}},
        {"quiet", {'q', false, [](Arguments& a, const std::string&) { a.quiet = true; }}},
        {"help", {'h', false, [](Arguments& a, const std::string&) { a.help = true; }}},
        {"version", {0, false, [](Arguments& a, const std::string&) { a.version = true; }}},
        {"detect", {0, false, [](Arguments& a, const std::string&) { a.detect = true; }}},
        {"range", {0, true, [](Arguments& a, const std::string& v) { a.range = Range(v); }}},
        {"straighten", {0, false, [](Arguments& a, const std::string&) { a.straighten = true; }}},
        {"beats", {0, false, [](Arguments& a, const std::string&) { a.beats = true; }}},
        {"tag-bpm", {0, false, [](Arguments& a, const std::string&) { a.tagBpm = true; }}},
        {"dry-run", {0, false, [](Arguments& a, const std::string&) { a.dryRun = true; }}},
        {"recursive", {'r', false, [](Arguments& a, const std::string&) { a.recursive = true; }}},
        {"start",
         {0, true,
          [](Arguments& a, const std::string& v) { a.start = TimeArgument(v, "--start"); }}},
        {"end",
         {0, true, [](Arguments& a, const std::string& v) { a.end = TimeArgument(v, "--end"); }}},
        {"listen", {0, false, [](Arguments& a, const std::string&) { a.listen = true; }}},
        {"input", {0, true, [](Arguments& a, const std::string& v) { a.input = v; }}},
        {"for",
         {0, true,
          [](Arguments& a, const std::string& v) {
              a.listenSeconds = PositiveArgument(v, "--for");
          }}},
    };
    return options;
}

// A linear search, returning null for an unknown letter. Entries without a short name hold 0,
// which no character inside an argv word can equal.
const std::pair<const std::string, Option>* ByShortName(char name) {
    for (const auto& entry : Options())
        if (entry.second.shortName == name) return &entry;
    return nullptr;
}

// "-fq", "-j4", "-j 4", "-o DIR": switches may share a word; a value ends it.
int ApplyShortOptions(Arguments& arguments, int argc, char** argv, int i) {
    const std::string word = argv[i];
    for (std::size_t k = 1; k < word.size(); ++k) {
        const auto* entry = ByShortName(word[k]);
        if (!entry) throw UsageError(std::string("unbekannte Option '-") + word[k] + "'");
        const Option& option = entry->second;
        if (!option.takesValue) {
            option.apply(arguments, "");
            continue;
        }
        // The rest of the word is the value, even if it looks like more switches: "-fj4" applies
        // f, then gives j "4".
        if (k + 1 < word.size()) {
            option.apply(arguments, word.substr(k + 1));
        } else {
            if (i + 1 >= argc)
                throw UsageError(std::string("Option '-") + word[k] + "' braucht einen Wert");
            // The next word is taken as it stands, even when it starts with a dash.
            option.apply(arguments, argv[++i]);
        }
        break;
    }
    return i;
}

int ApplyLongOption(Arguments& arguments, int argc, char** argv, int i) {
    const std::string word = argv[i];
    const auto equals = word.find('=');
    // Without "=" the count is npos and the name runs to the end of the word. In "--jobs=4" the
    // sign is at index 6, so 6 - 2 = 4 characters give "jobs".
    const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    const auto found = Options().find(name);
    if (found == Options().end()) throw UsageError("unbekannte Option '--" + name + "'");
    const Option& option = found->second;
    if (equals != std::string::npos) {
        if (!option.takesValue) throw UsageError("Option '--" + name + "' nimmt keinen Wert");
        // "--list=" passes an empty value on; it does not reach for the next word.
        option.apply(arguments, word.substr(equals + 1));
    } else if (option.takesValue) {
        if (i + 1 >= argc) throw UsageError("Option '--" + name + "' braucht einen Wert");
        option.apply(arguments, argv[++i]);
    } else {
        option.apply(arguments, "");
    }
    return i;
}

}  // namespace

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-" and an empty word count as operands, as does everything after "--". "--"
        // itself must be tested before the long options, which would reject its empty name.
        if (optionsEnded || word == "-" || word.size() < 2 || word[0] != '-')
            arguments.operands.push_back(word);
        else if (word == "--")
            optionsEnded = true;
        else if (word[1] == '-')
            i = ApplyLongOption(arguments, argc, argv, i);
        else
            i = ApplyShortOptions(arguments, argc, argv, i);
    }
    return arguments;
}
