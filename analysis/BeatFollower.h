// The beat followed from one to the next through the onset curve, as a listener tapping along
// does: each beat where the curve stands out, each interval close to the one before, so that a
// ramp of a quarter within a few seconds or a new tempo at a section's start is followed at once.
// (qm-dsp's tracker settles its tempo over windows of about 6 s and prefers to keep it: at a
// steep ramp its beats run ahead or behind and come back at another phase.) It follows twice:
// the second time held to the first's tempo, smoothed over 17 beats, so that a part stressing the
// off-beats for a while does not draw it onto them, as a listener keeps the beat once heard.
// The level of the beat (its octave) is the caller's: the intervals stay within 1.4 times of the
// period given. Through a break the beat goes on at the tempo it had.
#pragma once

#include <vector>

// Beat places in curve values, rising. `curve` the onset curve, `period` the beat's in curve
// values (at least 4).
std::vector<double> FollowBeats(const std::vector<double>& curve, double period);
