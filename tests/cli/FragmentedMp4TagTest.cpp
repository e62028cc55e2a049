// tempolot-convert --tag-bpm on MP4 files whose tag grows the `moov` before their fragments, as
// streaming downloads and phones write them, songs and videos alike: every stream decodes as
// before, without a word from FFmpeg, and holds the tag; a video without sound, and a file whose
// tag TagLib cannot write right (a 64-bit `moov` without user data), and any MP4 where FFmpeg's
// module cannot compare the packets, are refused as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Mp4Files.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kFragments = "frag_keyframe+empty_moov";

class FragmentedMp4Tag : public testing::Test {
protected:
    FragmentedMp4Tag() { WriteSound(folder / "drums.wav", MakeSong({.bpm = 120, .seconds = 20})); }

    void Ffmpeg(std::vector<std::string> args) {
        args.insert(args.begin(), {"-v", "error", "-y"});
        const ProgramRun run = RunProgram("/usr/bin/ffmpeg", args, "", folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // A test picture with the drums, a key frame (and so a fragment) every second.
    void Video(const std::string& name, std::vector<std::string> sound) {
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25:duration=20"};
        args.insert(args.end(), sound.begin(), sound.end());
        for (const char* option : {"-c:v", "libx264", "-g", "25", "-movflags"})
            args.emplace_back(option);
        args.push_back(kFragments);
        args.push_back(name);
        Ffmpeg(args);
    }

    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "--tag-bpm");
        return RunProgram(TEMPOLOT_CONVERT, std::move(args), "", folder.path().string());
    }

    TemporaryFolder folder;
};

TEST_F(FragmentedMp4Tag, SongsAndVideosDecodeAsBeforeAndHoldTheTag) {
    Ffmpeg({"-i", "drums.wav", "-c:a", "aac", "-movflags", kFragments, "-frag_duration", "2000000",
            "song.m4a"});
    Video("clip.mp4", {"-i", "drums.wav", "-c:a", "aac", "-shortest"});
    Video("clip.mov", {"-i", "drums.wav", "-c:a", "aac", "-shortest"});
    const std::vector<std::string> names = {"song.m4a", "clip.mp4", "clip.mov"};
    std::vector<DecodedStreams> before;
    for (const std::string& name : names) {
        before.push_back(DecodeStreams(folder / name));
        ASSERT_EQ(before.back().errors, "") << name;
        ASSERT_GE(CountTopBoxes(folder / name, "moof"), 9u) << name;
    }
    ASSERT_EQ(before[1].checksums.size(), 2u) << "picture and sound";

    const ProgramRun run = Run({"-q", "song.m4a", "clip.mp4", "clip.mov"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 geschrieben, 0 belassen, 0 abgelehnt"), std::string::npos) << run.err;
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_NE(run.out.find(names[k] + "\t\t120\n"), std::string::npos) << run.out;
        EXPECT_EQ(DecodeStreams(folder / names[k]), before[k]);
        EXPECT_TRUE(ProbedBox(folder / names[k], "tmpo"));
    }
    const ProgramRun again = Run({"-q", "song.m4a", "clip.mp4", "clip.mov"});
    for (const std::string& name : names)
        EXPECT_NE(again.out.find(name + "\t120\t\tbelassen"), std::string::npos) << again.out;
}

TEST_F(FragmentedMp4Tag, WhatCannotBeTaggedIsRefusedAndLeftAsItWas) {
    Video("silent.mp4", {});
    Video("wide.mp4", {"-i", "drums.wav", "-c:a", "aac", "-shortest"});
    WriteBytes(folder / "wide.mp4", Rebuilt(ReadBytes(folder / "wide.mp4"), {"moov"}, true));
    ASSERT_EQ(DecodeStreams(folder / "wide.mp4").errors, "");
    const Mp4Bytes silent = ReadBytes(folder / "silent.mp4"), wide = ReadBytes(folder / "wide.mp4");

    const ProgramRun run = Run({"-q", "silent.mp4", "wide.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("silent.mp4: Die Quelldatei ist keine lesbare Audiodatei (keine Tonspur)"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("wide.mp4: Das BPM-Tag ließ sich nicht schreiben"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("0 geschrieben, 0 belassen, 2 abgelehnt"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder / "silent.mp4"), silent);
    EXPECT_EQ(ReadBytes(folder / "wide.mp4"), wide);
    for (const std::string& name : folder.Names())
        EXPECT_EQ(name.find(".tempolot-"), std::string::npos) << "temporary left: " << name;
}

// Where the installed FFmpeg module is older than the program: it reads the song, but the
// program cannot compare the copy's packets, so it writes nothing.
TEST_F(FragmentedMp4Tag, WithoutTheModulesComparisonAnMp4IsLeftAsItWas) {
    Ffmpeg({"-i", "drums.wav", "-c:a", "aac", "-movflags", kFragments, "song.m4a"});
    const Mp4Bytes song = ReadBytes(folder / "song.m4a");
    const char* const module = std::getenv("TEMPOLOT_MEDIA_MODULE");
    const std::optional<std::string> current =
        module ? std::optional<std::string>(module) : std::nullopt;
    setenv("TEMPOLOT_MEDIA_MODULE", TEMPOLOT_MEDIA_WITHOUT_COMPARISON, 1);
    const ProgramRun run = Run({"-q", "song.m4a"});
    if (current)
        setenv("TEMPOLOT_MEDIA_MODULE", current->c_str(), 1);
    else
        unsetenv("TEMPOLOT_MEDIA_MODULE");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("song.m4a: Das FFmpeg-Modul fehlt oder ist zu alt"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(folder / "song.m4a"), song);
}

}  // namespace
