// The command line of tempolot-convert as its user wrote it: options (English names, GNU style,
// "--name=value" too) and operands, each value checked for its form. What they add up to is
// ConversionSet's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/TempoRange.h"

struct Arguments {
    std::optional<double> from;
    bool fromAuto = false;  // --from auto: each source's tempo detected
    bool fromTag = false;   // --from tag: each source's tempo from its BPM tag
    std::optional<double> to;
    std::optional<double> ratio;
    std::optional<std::string> outputDir;
    std::optional<std::string> format;  // extension without its dot
    std::optional<std::string> list;
    bool force = false;
    bool keepPitch = false;  // -k: the tempo changes, the key stays
    bool noTags = false;     // --no-tags: the audio alone, no tags carried
    std::optional<int> jobs;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool detect = false;                  // --detect: print each file's tempo instead of converting
    std::optional<TempoRange> range;      // of detected tempi
    bool straighten = false;              // --straighten: every beat on one steady tempo
    bool beats = false;                   // --beats: print each file's beat times instead
    bool tagBpm = false;                  // --tag-bpm: each file's tempo into its own BPM tag
    bool dryRun = false;                  // --dry-run: what --tag-bpm would write, nothing written
    bool recursive = false;               // -r: folders walked
    std::optional<double> start;          // --start: a passage alone, from here (seconds)
    std::optional<double> end;            // --end: to here
    bool listen = false;                  // --listen: the tempo heard from the sound input
    std::optional<std::string> input;     // --input: the source listened to
    std::optional<double> listenSeconds;  // --for: how long
    std::vector<std::string> operands;
};

// Whether the tempo of sources without one is the source's own (--from auto or tag).
inline bool TempoFromSource(const Arguments& a) { return a.fromAuto || a.fromTag; }

// Raises UsageError.
Arguments ParseArguments(int argc, char** argv);
