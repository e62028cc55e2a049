// ID3v2 tags byte by byte for tests, sound or broken as a test needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An ID3v2.3 tag of a title frame and a second frame as `second` has it.
inline std::vector<unsigned char> Id3Tag(const std::vector<unsigned char>& second,
                                         uint32_t declaredSize = 0) {
    std::vector<unsigned char> frames;
    const std::string title = "TIT2";
    frames.insert(frames.end(), title.begin(), title.end());
    const std::vector<unsigned char> titleRest = {0, 0, 0, 5, 0, 0, 0, 'L', 'i', 'e', 'd'};
    frames.insert(frames.end(), titleRest.begin(), titleRest.end());
    frames.insert(frames.end(), second.begin(), second.end());
    const uint32_t size = declaredSize ? declaredSize : static_cast<uint32_t>(frames.size());
    std::vector<unsigned char> tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        tag.push_back(static_cast<unsigned char>(size >> shift & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

inline const std::vector<unsigned char> kOverrunningFrame = {'T', 'P', 'E', '1', 0, 0x7F,
                                                             0,   0,   0,   0,   0, 'A'};
