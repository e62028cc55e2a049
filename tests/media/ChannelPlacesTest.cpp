// Each channel on its speaker through every format that holds several, read and written by the
// built program and held against the ffmpeg tool's own decoding: songs whose channels each carry
// a tone of their own (or noise, for Apple Lossless to the sample), in the usual places of their
// count, WAV's order (README: Formats), or in the places a WAV's channel mask gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/FfmpegTool.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

// Places as the bits of WAV's channel mask.
constexpr int FL = 0, FR = 1, FC = 2, LFE = 3, BL = 4, BR = 5, FLC = 6, FRC = 7, BC = 8, SL = 9,
              SR = 10;

std::vector<int> UsualPlaces(int channels) {
    switch (channels) {
        case 1:
            return {FC};
        case 2:
            return {FL, FR};
        case 3:
            return {FL, FR, FC};
        case 4:
            return {FL, FR, BL, BR};
        case 5:
            return {FL, FR, FC, BL, BR};
        case 6:
            return {FL, FR, FC, LFE, BL, BR};
        case 7:
            return {FL, FR, FC, LFE, BC, SL, SR};
        default:
            return {FL, FR, FC, LFE, BL, BR, SL, SR};
    }
}

// The usual place a place of Apple Lossless' layouts holds: its 4.0 has centre and rear centre
// for the rear pair, its 6.1 rear for the sides, its 7.1 the wide front pair for the sides.
int AlacStandsFor(int channels, int place) {
    if (channels == 4 && place == FC) return BL;
    if (channels == 4 && place == BC) return BR;
    if (channels == 7 && place == BL) return SL;
    if (channels == 7 && place == BR) return SR;
    if (channels == 8 && place == FLC) return SL;
    if (channels == 8 && place == FRC) return SR;
    return place;
}

double ToneOf(int place, int index) { return place == LFE ? 80 : 330 + 110.0 * index; }

// One tone in each channel, a low one in the LFE, which lossy codecs keep only low.
Sound PlacedTones(int channels, double seconds = 1.5) {
    const std::vector<int> places = UsualPlaces(channels);
    std::vector<std::vector<double>> tones;
    for (int c = 0; c < channels; ++c) tones.push_back({ToneOf(places[c], c)});
    return Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, seconds, tones);
}

// Each channel of `heard` carries the tone of the song's channel `songChannelOf[c]` and no other.
void ExpectTones(const Sound& heard, const std::vector<int>& songChannelOf) {
    ASSERT_EQ(heard.channels, static_cast<int>(songChannelOf.size()));
    const std::vector<int> places = UsualPlaces(heard.channels);
    for (int c = 0; c < heard.channels; ++c) {
        const std::vector<double> channel = ChannelOf(heard, c);
        const int own = songChannelOf[static_cast<std::size_t>(c)];
        const double strength = Strength(channel, heard.rate, ToneOf(places[own], own));
        EXPECT_GT(strength, 0.05) << "channel " << c << " lacks the tone of the song's " << own;
        for (int other = 0; other < heard.channels; ++other) {
            if (other == own) continue;
            EXPECT_LT(Strength(channel, heard.rate, ToneOf(places[other], other)), strength / 10)
                << "channel " << c << " carries the song's " << other;
        }
    }
}

// Of each of ffmpeg's channels, the song's channel it stands for: by the place ffmpeg names,
// else (mono, stereo, a layout it names no places of) by its order.
std::vector<int> SongChannelsOf(const FfmpegDecoding& decoding, bool alac) {
    const int channels = decoding.sound.channels;
    const std::vector<int> places = UsualPlaces(channels);
    std::vector<int> songChannelOf;
    for (int c = 0; c < channels; ++c) {
        if (decoding.speakers.empty()) {
            songChannelOf.push_back(c);
            continue;
        }
        const int place = decoding.speakers[static_cast<std::size_t>(c)];
        const int usual = alac ? AlacStandsFor(channels, place) : place;
        const auto found = std::find(places.begin(), places.end(), usual);
        EXPECT_NE(found, places.end()) << "ffmpeg names channel " << c << " place " << place;
        songChannelOf.push_back(static_cast<int>(found - places.begin()));
    }
    return songChannelOf;
}

std::vector<int> InOrder(int channels) {
    std::vector<int> order(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) order[static_cast<std::size_t>(c)] = c;
    return order;
}

class ChannelPlaces : public testing::Test {
protected:
    ProgramRun Convert(std::vector<std::string> args) {
        return RunProgram(TEMPOLOT_CONVERT, std::move(args), "", folder.path().string());
    }
    void ConvertAsIs(const std::string& from, const std::string& to) {
        const ProgramRun run = Convert({"-f", from, to, "100", "100"});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    TemporaryFolder folder;
};

struct Codec {
    const char* name;
    const char* file;                 // as ffmpeg makes it
    std::vector<std::string> making;  // ffmpeg's options
    const char* written;              // the program's copy of that format; none: read only
    bool alac;
};

void PrintTo(const Codec& c, std::ostream* out) { *out << c.name; }

class EveryCodec : public ChannelPlaces, public testing::WithParamInterface<Codec> {};

// Six and eight channels: the program's copy of ffmpeg's file has each tone where the song had
// it, as ffmpeg's decoding of the file has it on its speaker; and ffmpeg's decoding of the
// program's own file of the format has each on its speaker too.
TEST_P(EveryCodec, KeepsEachChannelOnItsSpeakerReadAndWritten) {
    const Codec& codec = GetParam();
    for (const int channels : {6, 8}) {
        SCOPED_TRACE(channels);
        WriteSound(folder / "song.wav", PlacedTones(channels));
        std::vector<std::string> making = {"-i", "song.wav"};
        // ffmpeg's Apple Lossless takes 7.1 only in ALAC's own places: the sides as the wide pair.
        if (codec.alac && channels == 8)
            making.insert(making.end(), {"-af", "channelmap=channel_layout=7.1(wide)"});
        making.insert(making.end(), codec.making.begin(), codec.making.end());
        making.push_back(codec.file);
        RunFfmpeg(folder, making);
        {
            SCOPED_TRACE("ffmpeg's decoding of its file");
            const FfmpegDecoding reference = DecodedByFfmpeg(folder, codec.file);
            ExpectTones(reference.sound, SongChannelsOf(reference, codec.alac));
        }
        {
            SCOPED_TRACE("the program's copy of ffmpeg's file");
            ConvertAsIs(codec.file, "copy.wav");
            ExpectTones(ReadSound(folder / "copy.wav"), InOrder(channels));
        }
        if (!codec.written) continue;
        SCOPED_TRACE("ffmpeg's decoding of the program's file");
        // Apple Lossless from the song itself, AAC from the lossy AAC file.
        ConvertAsIs(codec.alac ? "song.wav" : codec.file, codec.written);
        const FfmpegDecoding decoding = DecodedByFfmpeg(folder, codec.written);
        ExpectTones(decoding.sound, SongChannelsOf(decoding, codec.alac));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, EveryCodec,
    testing::Values(Codec{"Vorbis", "in.ogg", {"-c:a", "libvorbis"}, "out.ogg", false},
                    Codec{"Opus", "in.opus", {"-c:a", "libopus"}, "out.opus", false},
                    Codec{"Aac", "in.m4a", {"-c:a", "aac"}, "out.m4a", false},
                    Codec{"AppleLossless", "in.m4a", {"-c:a", "alac"}, "out.m4a", true},
                    Codec{"OpusInWebm", "in.webm", {"-c:a", "libopus"}, nullptr, false},
                    Codec{"VorbisInMatroska", "in.mkv", {"-c:a", "libvorbis"}, nullptr, false}),
    [](const testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

// One to eight channels into each format the program writes with several: ffmpeg hears each
// tone on its speaker (Apple Lossless' places as it defines them), and the program, reading its
// own file back, has each where the song had it.
TEST_F(ChannelPlaces, EveryCountKeepsItsPlacesInEveryFormat) {
    const struct {
        const char* name;
        const char* source;
        bool alac;
    } targets[] = {{"out.ogg", "song.wav", false},
                   {"out.opus", "song.wav", false},
                   {"alac.m4a", "song.wav", true},
                   {"aac.m4a", "out.ogg", false}};  // AAC from a lossy source
    for (int channels = 1; channels <= 8; ++channels) {
        WriteSound(folder / "song.wav", PlacedTones(channels));
        for (const auto& target : targets) {
            SCOPED_TRACE(std::to_string(channels) + " channels into " + target.name);
            ConvertAsIs(target.source, target.name);
            const FfmpegDecoding decoding = DecodedByFfmpeg(folder, target.name);
            ExpectTones(decoding.sound, SongChannelsOf(decoding, target.alac));
            ConvertAsIs(target.name, "back.wav");
            ExpectTones(ReadSound(folder / "back.wav"), InOrder(channels));
        }
    }
}

// Apple Lossless of 3, 7 and 8 channels, which it holds only in its own places: each channel
// to the sample in ffmpeg's decoding of the program's file, back in the program's reading of
// it, and in the program's reading of ffmpeg's own file of those places.
TEST_F(ChannelPlaces, AppleLosslessOfThreeSevenAndEightChannelsToTheSample) {
    const struct {
        int channels;
        const char* layout;   // ffmpeg's name of ALAC's places
        const char* mapping;  // of each of them, the song's channel it takes
    } cases[] = {{3, "3.0", "0|1|2"},
                 {7, "6.1(back)", "0|1|2|3|5|6|4"},
                 {8, "7.1(wide)", "0|1|2|3|4|5|6|7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        Sound noise{SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.channels, 44100, {}};
        uint32_t seed = 11;
        for (int i = 0; i < 44100 * c.channels; ++i) {
            seed = seed * 1664525 + 1013904223;
            noise.samples.push_back(static_cast<int16_t>(seed >> 16) / 2);
        }
        WriteSound(folder / "song.wav", noise);
        ConvertAsIs("song.wav", "song.m4a");
        const FfmpegDecoding decoding = DecodedByFfmpeg(folder, "song.m4a");
        ASSERT_EQ(decoding.sound.frames(), noise.frames());
        const std::vector<int> songChannelOf = SongChannelsOf(decoding, true);
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_TRUE(ChannelOf(decoding.sound, channel) ==
                        ChannelOf(noise, songChannelOf[static_cast<std::size_t>(channel)]))
                << "ffmpeg's channel " << channel;
        ConvertAsIs("song.m4a", "back.wav");
        EXPECT_TRUE(ReadSound(folder / "back.wav").samples == noise.samples);
        RunFfmpeg(folder,
                  {"-i", "song.wav", "-af",
                   std::string("channelmap=map=") + c.mapping + ":channel_layout=" + c.layout,
                   "-c:a", "alac", "ffmpeg.m4a"});
        ConvertAsIs("ffmpeg.m4a", "read.wav");
        EXPECT_TRUE(ReadSound(folder / "read.wav").samples == noise.samples);
    }
}

// A WAV whose channel mask gives other places than the usual ones (6.1 with the rear pair and
// a rear centre, as ffmpeg writes it): its channels go to the usual places of their speakers in
// a plain WAV copy, a Vorbis file and Apple Lossless alike.
TEST_F(ChannelPlaces, AWavsOwnPlacesAreMappedLikeAnyOtherLayout) {
    WriteSound(folder / "song.wav", PlacedTones(7));
    RunFfmpeg(folder,
              {"-i", "song.wav", "-af", "channelmap=map=0|1|2|3|5|6|4:channel_layout=6.1(back)",
               "-c:a", "pcm_s16le", "stated.wav"});
    ConvertAsIs("stated.wav", "copy.wav");
    ExpectTones(ReadSound(folder / "copy.wav"), InOrder(7));
    for (const auto& [target, alac] : {std::pair{"copy.ogg", false}, {"copy.m4a", true}}) {
        SCOPED_TRACE(target);
        ConvertAsIs("stated.wav", target);
        const FfmpegDecoding decoding = DecodedByFfmpeg(folder, target);
        ExpectTones(decoding.sound, SongChannelsOf(decoding, alac));
    }
}

// Opus' mapping family 255 gives its channels no places: they keep the file's order, where
// family 1 would have them in Vorbis'.
TEST_F(ChannelPlaces, OpusChannelsOfNoStatedPlaceKeepTheirOrder) {
    WriteSound(folder / "song.wav", PlacedTones(6));
    RunFfmpeg(folder, {"-i", "song.wav", "-c:a", "libopus", "-mapping_family", "255", "in.opus"});
    ConvertAsIs("in.opus", "copy.wav");
    ExpectTones(ReadSound(folder / "copy.wav"), InOrder(6));
}

}  // namespace
