// The mapping of a file's channels onto the usual places of their count: each to its own
// speaker's place, the rest to the places left over in WAV's order, and files whose places are
// unknown, named twice or beyond 8 channels as they are; the song's frames back into the file's
// order as they came.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "soundfile/ChannelOrder.h"
#include "soundfile/WaveSpeakers.h"

namespace {

constexpr int FL = 0, FR = 1, FC = 2, LFE = 3, BL = 4, BR = 5, FLC = 6, FRC = 7, BC = 8, SL = 9,
              SR = 10;

struct Mapping {
    const char* name;
    std::vector<int> places;      // of the file's channels, in its order
    std::vector<int> fileOfSong;  // the file's channel in each of the song's; empty: its order
};

void PrintTo(const Mapping& m, std::ostream* out) { *out << m.name; }

class Mappings : public testing::TestWithParam<Mapping> {};

TEST_P(Mappings, PutEachChannelInItsPlace) {
    const Mapping& m = GetParam();
    const ChannelOrder order(m.places);
    std::vector<int> frame(m.places.size());
    std::iota(frame.begin(), frame.end(), 0);  // each sample names its file channel
    const std::vector<int> file = frame;
    order.IntoSong(frame.data(), 1);
    EXPECT_EQ(frame, m.fileOfSong.empty() ? file : m.fileOfSong);
    EXPECT_EQ(order.keepsOrder(), m.fileOfSong.empty());
    if (order.keepsOrder()) return;
    std::vector<int> back(frame.size());
    order.IntoFile(frame.data(), back.data(), 1);
    EXPECT_EQ(back, file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Mappings,
    testing::Values(
        Mapping{"Vorbis51", VorbisSpeakers(6), {0, 2, 1, 5, 3, 4}},
        Mapping{"Vorbis71", VorbisSpeakers(8), {0, 2, 1, 7, 5, 6, 3, 4}},
        Mapping{"UsualOfEachCount", UsualSpeakers(8), {}},
        Mapping{"SidesOf51TakeTheRear", {FL, FR, FC, LFE, SL, SR}, {}},
        Mapping{"RearOf61TakeTheSides", {FL, FR, FC, LFE, BL, BR, BC}, {0, 1, 2, 3, 6, 4, 5}},
        Mapping{"WideOf71TakeTheSides", {FL, FR, FC, LFE, BL, BR, FLC, FRC}, {}},
        Mapping{"CentreFirst", {FC, FL, FR}, {1, 2, 0}},
        Mapping{"UnknownPlaceKeepsTheOrder", {FL, FR, kNoSpeaker}, {}},
        Mapping{"APlaceNamedTwiceKeepsTheOrder", {FR, FL, FL}, {}},
        Mapping{"BeyondEightKeepTheOrder", {FR, FL, FC, LFE, BL, BR, FLC, FRC, BC}, {}},
        Mapping{"NoPlacesKeepTheOrder", {}, {}}),
    [](const testing::TestParamInfo<Mapping>& info) { return std::string(info.param.name); });

}  // namespace
