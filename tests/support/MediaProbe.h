// What FFmpeg's own tools find in a media file, for tests that check a program's work from the
// outside: the container's tags, and a checksum of the audio packets as they are stored.
#pragma once

#include <cctype>
#include <string>

#include "tests/support/ProgramRun.h"

// The format's tags as ffprobe lists them, "name=value" a line, lower-cased.
inline std::string ProbedTags(const std::string& path) {
    std::string out = RunProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format_tags",
                                                      "-of", "default=noprint_wrappers=1", path})
                          .out;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The MD5 of every audio packet, copied as it is; empty where FFmpeg finds none.
inline std::string AudioPacketsChecksum(const std::string& path) {
    return RunProgram("/usr/bin/ffmpeg",
                      {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"})
        .out;
}
