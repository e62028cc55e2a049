// Damage in the middle of an M4A's sound, made at test time in a file the ffmpeg tool wrote: what
// cannot be decoded is silence in its place, the rest on the timeline of the intact file to the
// frame, the copy as long as the song, a warning saying where; a file whose timestamps leave
// its frames no place is refused as damaged, a cut one as cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FfmpegTool.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

struct Packet {
    double seconds;  // where its sound begins
    double end;
    int64_t position;
    int64_t size;
};

// The file's audio packets as ffprobe finds them in the index.
std::vector<Packet> PacketsOf(const std::string& path) {
    const ProgramRun run = RunProgram(
        "/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "packet=pts_time,duration_time,pos,size", "-of", "compact=p=0", path});
    std::vector<Packet> packets;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        Packet packet{};
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const std::string key = field.substr(0, field.find('='));
            const std::string value = field.substr(field.find('=') + 1);
            if (key == "pts_time") packet.seconds = std::stod(value);
            if (key == "duration_time") packet.end = std::stod(value);
            if (key == "pos") packet.position = std::stoll(value);
            if (key == "size") packet.size = std::stoll(value);
        }
        packet.end += packet.seconds;
        packets.push_back(packet);
    }
    return packets;
}

const Packet& PacketAt(const std::vector<Packet>& packets, int64_t offset) {
    for (const Packet& packet : packets)
        if (offset >= packet.position && offset < packet.position + packet.size) return packet;
    ADD_FAILURE() << "no packet at byte " << offset;
    return packets.front();
}

// "m:ss,s" after "bei " in the warning, in seconds; -1 where there is none.
double WarnedSeconds(const std::string& err) {
    const std::size_t at = err.find("beschädigt");
    const std::size_t bei = err.rfind("bei ", at);
    if (at == std::string::npos || bei == std::string::npos) return -1;
    int minutes = 0, seconds = 0, tenths = 0;
    if (std::sscanf(err.c_str() + bei, "bei %d:%d,%d", &minutes, &seconds, &tenths) != 3) return -1;
    return minutes * 60 + seconds + tenths / 10.0;
}

class DamagedFrames : public testing::Test {
protected:
    ProgramRun Convert(const std::string& from, const std::string& to) {
        return RunProgram(TEMPOLOT_CONVERT, {"-f", from, to, "100", "100"}, "",
                          folder.path().string());
    }

    // Ten seconds of chords, as ffmpeg encodes it with `codec`: tones, which AAC codes as
    // they are, where noise it would leave to the decoder's own random noise.
    void MakeSong(const std::string& codec) {
        WriteSound(folder / "song.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 10,
                                              {{220, 331, 447}, {277, 523, 659}}));
        RunFfmpeg(folder, {"-i", "song.wav", "-c:a", codec, "-b:a", "192k", "intact.m4a"});
    }

    TemporaryFolder folder;
};

TEST_F(DamagedFrames, AreSilenceInTheirPlaceWithAWarningOfWhere) {
    const struct {
        const char* codec;
        int bytes;
        bool random;
        int64_t differing;  // at most, past the damage
    } cases[] = {{"alac", 200, false, 0}, {"alac", 2000, true, 0}, {"alac", 20000, false, 0},
                 {"aac", 200, false, 64}, {"aac", 2000, true, 64}, {"aac", 20000, false, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + ", " + std::to_string(c.bytes) + " bytes");
        MakeSong(c.codec);
        const std::vector<Packet> packets = PacketsOf(folder / "intact.m4a");
        ASSERT_GT(packets.size(), 20u);
        const Packet& middle = packets[packets.size() / 2];
        const int64_t from = middle.position + middle.size / 4;
        std::vector<unsigned char> bytes = ReadBytes(folder / "intact.m4a");
        uint32_t seed = 9;
        for (int64_t i = from; i < from + c.bytes; ++i) {
            seed = seed * 1664525 + 1013904223;
            bytes[static_cast<std::size_t>(i)] =
                c.random ? static_cast<unsigned char>(seed >> 24) : 0;
        }
        WriteBytes(folder / "damaged.m4a", bytes);
        const Packet& last = PacketAt(packets, from + c.bytes - 1);

        ASSERT_EQ(Convert("intact.m4a", "intact.wav").status, 0);
        const ProgramRun run = Convert("damaged.m4a", "damaged.wav");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(
            run.err.rfind("tempolot-convert: damaged.m4a: Warnung: Die Quelldatei ist bei ", 0), 0u)
            << run.err;
        EXPECT_EQ(run.err.find("abgeschnitten"), std::string::npos) << run.err;
        const double warned = WarnedSeconds(run.err);
        EXPECT_GE(warned, std::floor(middle.seconds * 10) / 10) << run.err;
        EXPECT_LE(warned, last.end) << run.err;

        const Sound intact = ReadSound(folder / "intact.wav");
        const Sound damaged = ReadSound(folder / "damaged.wav");
        ASSERT_EQ(damaged.frames(), intact.frames()) << "the copy is not as long as the song";
        // Past what the damage reached (and the decoder's next block), on the intact file's
        // timeline: a shift by a single frame would differ by thousands.
        const auto after = static_cast<std::size_t>((last.end + 0.1) * 44100) * 2;
        long double most = 0;
        for (std::size_t i = after; i < intact.samples.size(); ++i)
            most = std::max(most, std::fabs(intact.samples[i] - damaged.samples[i]));
        EXPECT_LE(most, c.differing) << "after the damage the copy is off the intact file's";
    }
}

// Timestamps that stand still (an index whose first frames all begin at 0) leave the frames no
// place: refused, saying so, with nothing written; a file cut short is refused as cut.
TEST_F(DamagedFrames, AFileThatCannotBePlacedIsRefusedAsDamagedACutOneAsCut) {
    MakeSong("alac");
    RunFfmpeg(folder, {"-i", "song.wav", "-c:a", "alac", "-movflags", "+faststart", "first.m4a"});
    std::vector<unsigned char> bytes = ReadBytes(folder / "first.m4a");
    const std::string table(bytes.begin(), bytes.end());
    const std::size_t stts = table.find("stts");
    ASSERT_NE(stts, std::string::npos);
    // Its entries: 20 frames of no duration, then the rest of 4096 frames each.
    const unsigned char entries[] = {0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 16, 0};
    std::copy(std::begin(entries), std::end(entries),
              bytes.begin() + static_cast<std::ptrdiff_t>(stts + 12));
    WriteBytes(folder / "stuck.m4a", bytes);
    bytes = ReadBytes(folder / "first.m4a");
    bytes.resize(bytes.size() * 2 / 3);
    WriteBytes(folder / "cut.m4a", bytes);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"stuck.m4a", "(die Datei ist beschädigt"},
                 {"cut.m4a", "(die Datei ist abgeschnitten)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = Convert(c.file, "copy.wav");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("tempolot-convert: ") + c.file +
                                    ": Die Quelldatei ließ sich nicht weiterlesen " + c.reason,
                                0),
                  0u)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "copy.wav"));
    }
}

}  // namespace
