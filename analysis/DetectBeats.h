// The beat times of a song whose tempo may drift: qm-dsp's tracker follows the tempo beat by
// beat (no straight grid is fitted over them); each beat is then placed on the attack near it
// (1.5 ms blocks rather than the tracker's 11.6 ms), at the offset from the tracker that the
// song's beats share, and a beat that strays from the line through its neighbours by more than
// 12 ms goes onto that line (its attack was another part's: a fill, a pushed chord, a hi-hat).
// Refuses as DetectTempo does: a file too short to tell, and sound in which no beat can be
// followed ("Kein gleichmäßiges Tempo erkannt": the tracked beats stand out of the onset curve
// in fewer than four stretches of the song in five).
#pragma once

#include <string>
#include <vector>

#include "converter/ProgressSink.h"

// Seconds from the song's start, rising. Reports the share read (0 to 100), then Finished.
std::vector<double> DetectBeats(const std::string& path, ProgressSink& sink);
