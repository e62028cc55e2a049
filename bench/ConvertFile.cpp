// Converts one WAV file, as the converter window would, and prints the wall time and the peak
// memory of the process: convert_file SOURCE TARGET SOURCE_TEMPO TARGET_TEMPO [--keep-pitch]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/SilentSink.h"
#include "converter/ConvertWaveTempo.h"

int main(int argc, char** argv) {
    const bool keepPitch = argc == 6 && std::string(argv[5]) == "--keep-pitch";
    if (argc != 5 && !keepPitch) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET SOURCE_TEMPO TARGET_TEMPO [--keep-pitch]\n",
                     argv[0]);
        return 2;
    }
    SilentSink sink;
    const auto start = std::chrono::steady_clock::now();
    try {
        ConvertWaveTempo(argv[1], argv[2], std::atof(argv[3]), std::atof(argv[4]), sink,
                         keepPitch ? Pitch::kKept : Pitch::kFollowsTempo);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.4f max_rss_kib %ld\n", took.count(), usage.ru_maxrss);
    return 0;
}
