// tempolot-convert --listen: the tempo heard from the sound input, a line a second on standard
// output (SEKUNDEN, BPM or '-', SICHERHEIT or '-'), each flushed as it is written, until --for's
// seconds are heard or a stop. Ends with 0 then; with 1 and a German line on `errors` where there
// is no server, no such input, the input goes away or the lines cannot be written.
#pragma once

#include <cstdio>

#include "cli/Arguments.h"

int PrintHeardTempo(const Arguments& arguments, std::FILE* errors);
