// The tempi a detected tempo is to lie within, in BPM; highest at least twice lowest, so that
// one octave always fits. Checking a range a user gave is the caller's.
#pragma once

struct TempoRange {
    double lowest = 70;
    double highest = 180;
};
