// What a command line asks to convert: every source with its target and its two tempi, from the
// one-file form, from sources and an output folder, or from a list of songs with their tempi;
// or, with --straighten, every source with its target and the target tempo alone.
// Everything that can be known before converting is checked here: a line that asks the
// impossible, a target named twice, a target that is one of the sources. Creating the folder and
// converting are the caller's.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"

struct Conversion {
    std::string source;
    std::string target;
    std::optional<double> sourceTempo;  // none: the source's own (detected or its BPM tag)
    double targetTempo;                 // straightening: 0 for the song's own mean
};

struct ConversionSet {
    std::vector<Conversion> conversions;
    std::optional<std::string> outputDir;  // to be made when missing
};

// `standardInput` is read for the list "-". Raises UsageError.
ConversionSet PlanConversions(const Arguments& arguments, std::istream& standardInput);
