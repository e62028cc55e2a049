// The ffmpeg tool for tests, run in a test's folder: files made with it, and its own decoding of
// a file as the reference a copy is held against, with the places it names for each channel (the
// channel mask of the WAV it writes, through libsndfile, as WAV's bits).
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

// Whether ffmpeg made its file: it fails the test where not.
inline void RunFfmpeg(const TemporaryFolder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"-v", "error", "-y"});
    const ProgramRun run = RunProgram("/usr/bin/ffmpeg", args, "", folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
}

struct FfmpegDecoding {
    Sound sound;
    // Of each channel, the bit of WAV's channel mask that ffmpeg names it by; empty where it
    // names no places.
    std::vector<int> speakers;
};

// `codec`: the PCM ffmpeg writes its decoding as (pcm_s16le, pcm_s32le, pcm_f32le).
inline FfmpegDecoding DecodedByFfmpeg(const TemporaryFolder& folder, const std::string& file,
                                      const std::string& codec = "pcm_s16le") {
    const std::string decoded = "ffmpeg-decoded.wav";
    RunFfmpeg(folder, {"-i", file, "-c:a", codec, decoded});
    FfmpegDecoding decoding{ReadSound(folder / decoded), {}};
    SF_INFO info{};
    SNDFILE* wav = sf_open((folder / decoded).c_str(), SFM_READ, &info);
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (wav && sf_command(wav, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                          static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        // libsndfile names a mask's first three bits as Apple does.
        static const int kPlaceOfBit[] = {SF_CHANNEL_MAP_LEFT,
                                          SF_CHANNEL_MAP_RIGHT,
                                          SF_CHANNEL_MAP_CENTER,
                                          SF_CHANNEL_MAP_LFE,
                                          SF_CHANNEL_MAP_REAR_LEFT,
                                          SF_CHANNEL_MAP_REAR_RIGHT,
                                          SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                                          SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                                          SF_CHANNEL_MAP_REAR_CENTER,
                                          SF_CHANNEL_MAP_SIDE_LEFT,
                                          SF_CHANNEL_MAP_SIDE_RIGHT};
        for (const int place : map)
            for (int bit = 0; bit < static_cast<int>(std::size(kPlaceOfBit)); ++bit)
                if (kPlaceOfBit[bit] == place) decoding.speakers.push_back(bit);
        if (decoding.speakers.size() != map.size()) decoding.speakers.clear();
    }
    if (wav) sf_close(wav);
    return decoding;
}
