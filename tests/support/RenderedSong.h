// Songs that sound like records for the tempo detection's tests: composed with MMA's groove
// library (real drum kit, bass, chords; timing humanised) and rendered through a General MIDI
// soundfont with fluidsynth. MMA writes whole tempi only, so the MIDI file's tempo is set to the
// exact one afterwards.
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ProgramRun.h"

struct ComposedSong {
    std::string groove;  // of MMA's library, such as "8Beat"
    double bpm;          // quarter notes a minute
    int bars;            // of chords, four to a line
    int humaniseTicks;   // random timing of every note, in MMA's 192 ticks a beat
    bool padsIntro;      // four bars of chords alone first
};

// Renders the song as a 44.1 kHz WAV at `wav`, its work files beside it; false where a step
// failed, with that step's output in `why`.
inline bool RenderSong(const ComposedSong& song, const std::string& wav, std::string& why) {
    const std::string base = wav.substr(0, wav.rfind('.'));
    {
        std::ofstream source(base + ".mma");
        // The same human timing at every run.
        source << "RndSeed 7\nTempo " << static_cast<int>(song.bpm) << "\nGroove " << song.groove
               << "\nAllTracks RTime " << song.humaniseTicks << "\n";
        const char* const chords[] = {"C", "Am", "F", "G7"};
        if (song.padsIntro) source << "AllTracks Drum Off\nAllTracks Bass Off\n";
        for (int bar = 0; bar < song.bars; ++bar) {
            if (song.padsIntro && bar == 4) source << "AllTracks Drum On\nAllTracks Bass On\n";
            source << bar + 1 << " " << chords[bar % 4] << "\n";
        }
    }
    const ProgramRun mma = RunProgram("/usr/bin/mma", {"-f", base + ".mid", base + ".mma"});
    if (mma.status != 0) {
        why = "mma: " + mma.out + mma.err;
        return false;
    }
    std::string midi;
    {
        std::ifstream in(base + ".mid", std::ios::binary);
        midi.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto microseconds = static_cast<long>(std::lround(60e6 / song.bpm));
    for (std::size_t at = midi.find("\xff\x51\x03"); at != std::string::npos;
         at = midi.find("\xff\x51\x03", at + 3))
        for (int byte = 0; byte < 3; ++byte)
            midi[at + 3 + static_cast<std::size_t>(byte)] =
                static_cast<char>((microseconds >> (16 - 8 * byte)) & 0xFF);
    std::ofstream(base + ".mid", std::ios::binary) << midi;
    const ProgramRun synth =
        RunProgram("/usr/bin/fluidsynth", {"-ni", "-q", "-F", wav, "-r", "44100", "-g", "0.6",
                                           "/usr/share/sounds/sf2/TimGM6mb.sf2", base + ".mid"});
    if (synth.status != 0) {
        why = "fluidsynth: " + synth.out + synth.err;
        return false;
    }
    return true;
}
