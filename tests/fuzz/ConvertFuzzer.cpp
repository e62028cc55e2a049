// Fuzzes the converter end to end: the input's first four bytes choose the two tempi, the
// target's format (WAV, FLAC, AIFF, MP3 or Ogg Vorbis, each tagged in its own way) and, for a
// quarter of the inputs, the pitch kept; the rest is written as the source file (its tags read
// whatever its container), and the real ConvertWaveTempo runs on it into a target that already
// exists. Every input must end in a well-formed output or in one of the program's own errors; the
// source never changes, a failure leaves the old target as it was, and no temporary file stays
// behind. For a third of the inputs the tempo detection and the BPM tag's reading run on the
// source too, and must end in an estimate of its kind or in the program's own error.
#include <dirent.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "converter/ConvertWaveTempo.h"
#include "converter/TagCarrying.h"
#include "platform/Exceptions.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tempolot-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int EntriesInFolder() {
    int count = 0;
    DIR* dir = opendir(Folder().c_str());
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    closedir(dir);
    return count;
}

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// The exact path's output, and libsndfile's for 16-bit stereo PCM: the canonical header, the
// data, then only the tags' chunks, each within the file.
void CheckCanonical(const Bytes& out) {
    Check(out.size() >= 44, "output shorter than its header");
    Check(
        std::memcmp(out.data(), "RIFF", 4) == 0 && std::memcmp(out.data() + 8, "WAVEfmt ", 8) == 0,
        "output ids");
    Check(U32(out, 16) == 16 && (U32(out, 20) & 0xFFFF) == 1, "output fmt chunk");
    Check((U32(out, 20) >> 16) == 2 && (U32(out, 32) >> 16) == 16, "output not 16-bit stereo");
    Check(std::memcmp(out.data() + 36, "data", 4) == 0, "output data id");
    const uint32_t size = U32(out, 40);
    Check(size % 4 == 0, "output data not whole frames");
    Check(U32(out, 4) == out.size() - 8, "output RIFF size");
    size_t at = 44 + static_cast<size_t>(size);
    Check(at <= out.size(), "output data beyond the file");
    while (at < out.size()) {
        Check(at + 8 <= out.size(), "output ends within a chunk header");
        const size_t chunk = U32(out, at + 4);
        Check(chunk <= out.size() - at - 8, "output chunk beyond the file");
        at += 8 + chunk + (chunk & 1);
    }
    Check(at == out.size(), "output chunk padding beyond the file");
}

bool IsSixteenBitStereoWave(const Bytes& out) {
    return out.size() >= 36 && std::memcmp(out.data(), "RIFF", 4) == 0 &&
           (U32(out, 20) & 0xFFFF) == 1 && (U32(out, 20) >> 16) == 2 && (U32(out, 32) >> 16) == 16;
}

// The exact path copies the source's format fields, however odd (a rate of -41,660 Hz, say), so
// only libsndfile's own outputs must be readable by libsndfile.
void CheckWellFormed(const std::string& path) {
    const Bytes out = Read(path);
    if (IsSixteenBitStereoWave(out)) return CheckCanonical(out);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Check(file != nullptr, "output not readable");
    Check(info.channels > 0 && info.frames >= 0, "output's layout");
    sf_close(file);
}

// Tempi from two bytes each: mostly ordinary ones, now and then zero or negative.
double Tempo(uint8_t low, uint8_t high) {
    const int value = low | high << 8;
    if (value % 97 == 0) return 0;
    if (value % 89 == 0) return -value / 100.0;
    return 20 + value % 3000 / 10.0;
}

class Sink : public ProgressSink {
public:
    void Report(int64_t) override { Check(finished == 0, "report after finish"); }
    void Warning(const std::string&) override { Check(finished == 0, "warning after finish"); }
    void Finished() override { ++finished; }
    int finished = 0;
};

void CheckReadings(const std::string& source) {
    Sink sink;
    try {
        const TempoEstimate estimate = DetectTempo(source, sink);
        Check(std::isfinite(estimate.bpm) && estimate.bpm > 0, "detected tempo");
        Check(estimate.confidence >= kLeastConfidence && estimate.confidence <= 1,
              "detection's confidence");
        Check(sink.finished == 1, "detection not finished");
    } catch (const Exception& error) {
        Check(std::strlen(error.what()) > 0, "detection's error without a message");
    }
    try {
        Sink beatSink;
        const std::vector<double> beats = DetectBeats(source, beatSink);
        Check(beats.size() >= 2 && std::is_sorted(beats.begin(), beats.end()), "beats' order");
        Check(std::all_of(beats.begin(), beats.end(),
                          [](double b) { return std::isfinite(b) && b >= 0; }),
              "beats' times");
        Check(beatSink.finished == 1, "beats not finished");
    } catch (const Exception& error) {
        Check(std::strlen(error.what()) > 0, "beats' error without a message");
    }
    try {
        const double tempo = TempoTagOf(source);
        Check(std::isfinite(tempo) && tempo > 0, "tempo tag");
    } catch (const Exception& error) {
        Check(std::strlen(error.what()) > 0, "tag reading's error without a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const double sourceTempo = Tempo(data[0], data[1]);
    const double targetTempo = Tempo(data[2], data[3]);
    const std::string source = Folder() + "/in.wav";
    static const char* const kExtensions[] = {"wav",  "wav",  "wav", "flac",
                                              "flac", "aiff", "mp3", "ogg"};
    const std::string target = Folder() + "/out." + kExtensions[data[3] >> 5];
    Write(source, data + 4, size - 4);
    const uint8_t oldTarget[] = "old target";
    Write(target, oldTarget, sizeof oldTarget);

    Sink sink;
    bool failed = false;
    try {
        ConvertWaveTempo(source, target, sourceTempo, targetTempo, sink,
                         data[0] % 4 == 0 ? Pitch::kKept : Pitch::kFollowsTempo);
    } catch (const Exception& error) {  // the program's own errors, each with its message
        Check(std::strlen(error.what()) > 0, "error without a message");
        failed = true;
    }
    const Bytes sourceAfter = Read(source);
    Check(sourceAfter.size() == size - 4 &&
              (size == 4 || std::memcmp(sourceAfter.data(), data + 4, size - 4) == 0),
          "source changed");
    Check(EntriesInFolder() == 2, "a temporary file was left");
    if (failed) {
        const Bytes out = Read(target);
        Check(sink.finished == 0, "finished despite an error");
        Check(out == Bytes(oldTarget, oldTarget + sizeof oldTarget), "old target lost");
    } else {
        Check(sink.finished == 1, "not finished");
        CheckWellFormed(target);
    }
    std::remove(target.c_str());  // the next input may name another format
    if (data[1] % 3 == 0) CheckReadings(source);
    return 0;
}
