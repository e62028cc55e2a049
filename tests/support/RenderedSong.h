// Songs that sound like records for the tempo detection's tests: composed with MMA's groove
// library (real drum kit, bass, chords; timing humanised) and rendered through a General MIDI
// soundfont with fluidsynth. MMA writes whole tempi only, so the MIDI file's tempo is set to the
// exact one afterwards.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

struct ComposedSong {
    std::string groove;           // of MMA's library, such as "8Beat"
    double bpm;                   // quarter notes a minute
    int bars;                     // of chords, four to a line
    int humaniseTicks;            // random timing of every note, in MMA's 192 ticks a beat
    bool padsIntro;               // four bars of chords alone first
    std::string definition = {};  // MMA's lines that define `groove`, where the library does not
};

// Renders a MIDI file as it is as a 44.1 kHz WAV at `wav`; false where fluidsynth failed, with its
// output in `why`.
inline bool Synthesize(const std::string& midiPath, const std::string& wav, std::string& why) {
    const ProgramRun synth =
        RunProgram("/usr/bin/fluidsynth", {"-ni", "-q", "-F", wav, "-r", "44100", "-g", "0.6",
                                           "/usr/share/sounds/sf2/TimGM6mb.sf2", midiPath});
    if (synth.status != 0) {
        why = "fluidsynth: " + synth.out + synth.err;
        return false;
    }
    return true;
}

// Renders a MIDI file at `bpm` (each of its tempo events set to it) as a 44.1 kHz WAV at `wav`,
// the retimed copy beside it; false where a step failed, with that step's output in `why`.
inline bool RenderMidi(const std::string& midiPath, double bpm, const std::string& wav,
                       std::string& why) {
    const std::string retimed = wav.substr(0, wav.rfind('.')) + ".mid";
    // Each tempo event (FF 51 03, then three bytes of microseconds a beat) set to the exact tempo.
    std::vector<unsigned char> midi = ReadBytes(midiPath);
    const auto microseconds = static_cast<long>(std::lround(60e6 / bpm));
    const unsigned char tempoEvent[] = {0xFF, 0x51, 0x03};
    for (auto at = std::search(midi.begin(), midi.end(), tempoEvent, tempoEvent + 3);
         midi.end() - at > 5; at = std::search(at + 6, midi.end(), tempoEvent, tempoEvent + 3))
        for (int byte = 0; byte < 3; ++byte)
            at[3 + byte] = static_cast<unsigned char>((microseconds >> (16 - 8 * byte)) & 0xFF);
    WriteBytes(retimed, midi);
    return Synthesize(retimed, wav, why);
}

// MMA's MIDI file `base`.mid of its source `base`.mma; false where it failed, with its output in
// `why`.
inline bool Compose(const std::string& base, std::string& why) {
    const ProgramRun mma = RunProgram("/usr/bin/mma", {"-f", base + ".mid", base + ".mma"});
    if (mma.status != 0) {
        why = "mma: " + mma.out + mma.err;
        return false;
    }
    return true;
}

// Renders the song as a 44.1 kHz WAV at `wav`, its work files beside it; false where a step
// failed, with that step's output in `why`.
inline bool RenderSong(const ComposedSong& song, const std::string& wav, std::string& why) {
    const std::string base = wav.substr(0, wav.rfind('.'));
    {
        std::ofstream source(base + ".mma");
        // The same human timing at every run.
        source << song.definition << "RndSeed 7\nTempo " << static_cast<int>(song.bpm)
               << "\nGroove " << song.groove << "\nAllTracks RTime " << song.humaniseTicks << "\n";
        const char* const chords[] = {"C", "Am", "F", "G7"};
        if (song.padsIntro) source << "AllTracks Drum Off\nAllTracks Bass Off\n";
        for (int bar = 0; bar < song.bars; ++bar) {
            if (song.padsIntro && bar == 4) source << "AllTracks Drum On\nAllTracks Bass On\n";
            source << bar + 1 << " " << chords[bar % 4] << "\n";
        }
    }
    return Compose(base, why) && RenderMidi(base + ".mid", song.bpm, wav, why);
}

// A part of a song at one whole tempo (MMA's own, exact).
struct TempoPart {
    int bpm;
    int bars;
};

// Renders a song of `groove` whose tempo steps from part to part as a 44.1 kHz WAV at `wav`, as
// RenderSong does.
inline bool RenderSteppedSong(const std::string& groove, const std::vector<TempoPart>& parts,
                              int humaniseTicks, const std::string& wav, std::string& why) {
    const std::string base = wav.substr(0, wav.rfind('.'));
    {
        std::ofstream source(base + ".mma");
        source << "RndSeed 7\nGroove " << groove << "\nAllTracks RTime " << humaniseTicks << "\n";
        int bar = 0;
        for (const TempoPart& part : parts) {
            source << "Tempo " << part.bpm << "\n";
            for (int i = 0; i < part.bars; ++i) source << ++bar << " C\n";
        }
    }
    return Compose(base, why) && Synthesize(base + ".mid", wav, why);
}
