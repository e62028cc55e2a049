// Reads a WAV file with libsndfile, an independent reader, and keeps what it logged.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tests/support/WaveBytes.h"

struct SndfileResult {
    bool opened = false;
    SF_INFO info{};
    std::vector<Frame> frames;
    std::string log;
};

inline SndfileResult ReadWithSndfile(const std::string& path) {
    SndfileResult result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (!file) {
        result.log = sf_strerror(nullptr);
        return result;
    }
    result.opened = true;
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    result.log = log;
    if (result.info.channels == 2) {
        result.frames.resize(static_cast<std::size_t>(result.info.frames));
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short*>(result.frames.data()),
                                              result.info.frames);
        result.frames.resize(static_cast<std::size_t>(got));
    }
    sf_close(file);
    return result;
}

// libsndfile marks what it finds odd with these words in its log.
inline bool LogHasComplaint(const std::string& log) {
    for (const char* word : {"Unknown", "should", "Exiting", "*** ", "Bad", "odd", "shorter",
                             "truncated", "Warning", "warning"})
        if (log.find(word) != std::string::npos) return true;
    return false;
}
