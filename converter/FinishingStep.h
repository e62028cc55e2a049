// What is done to a conversion's complete output before it replaces its target: the tags
// (ConvertWaveTempo's). `output` is the temporary, open for reading and writing, and
// `sndfileFormat` what it holds (SF_FORMAT_*). An error raised there fails the conversion: the
// temporary goes, the target stays as it was.
#pragma once

#include <functional>

#include "platform/RecordFile.h"

using FinishingStep = std::function<void(RecordFile& output, int sndfileFormat)>;
