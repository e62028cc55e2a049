// The listening's tracker fed a sound file as a sound input would give it, in pieces of 20 ms:
// a line a second, SEKUNDEN<TAB>BPM (or '-'), as tempolot-convert --listen prints them, without
// the sound server between. For bench/listen-real.
#include <sndfile.h>

#include <cstdio>
#include <vector>

#include "listening/TempoListener.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: listen_bench DATEI\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "listen_bench: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    TempoListener listener(info.samplerate);
    const auto piece = static_cast<sf_count_t>(info.samplerate / 50);
    std::vector<float> frames(static_cast<std::size_t>(piece * info.channels));
    std::vector<float> mono(static_cast<std::size_t>(piece));
    long printed = 0;
    for (sf_count_t got; (got = sf_readf_float(file, frames.data(), piece)) > 0;) {
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += frames[static_cast<std::size_t>(i * info.channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
        }
        listener.Feed(mono.data(), static_cast<int>(got));
        for (; printed < static_cast<long>(listener.heardSeconds()); ++printed) {
            if (listener.tempo().bpm)
                std::printf("%ld\t%.3f\n", printed + 1, *listener.tempo().bpm);
            else
                std::printf("%ld\t-\n", printed + 1);
        }
    }
    sf_close(file);
    return 0;
}
