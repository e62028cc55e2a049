// MP4 files for tests, read with the ffmpeg tools and byte for byte: each stream as a player
// decodes it, the boxes at the top level, and the places of a box type's four letters, from which
// a test counts to a field it changes in a copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

using Mp4Bytes = std::vector<unsigned char>;

// Each stream's decoded frames, and what FFmpeg said of the file on the way (nothing where all is
// well); what writing a tag must leave as it was.
struct DecodedStreams {
    std::vector<std::string> checksums;  // "MD5=…" for each stream, in the file's order
    std::string errors;
    bool operator==(const DecodedStreams&) const = default;
};

inline DecodedStreams DecodeStreams(const std::string& path) {
    const ProgramRun probed =
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-show_entries", "format=nb_streams", "-of", "csv=p=0", path});
    DecodedStreams decoded{{}, probed.err};
    const int streams = probed.out.empty() ? 0 : std::stoi(probed.out);
    for (int s = 0; s < streams; ++s) {
        const ProgramRun run = RunProgram(
            "/usr/bin/ffmpeg",
            {"-v", "error", "-i", path, "-map", "0:" + std::to_string(s), "-f", "md5", "-"});
        decoded.checksums.push_back(run.out);
        decoded.errors += run.err;
    }
    return decoded;
}

// Whether ffprobe, reading the file's header, walks a box of `type` (a tag's `tmpo`, say).
inline bool ProbedBox(const std::string& path, const std::string& type) {
    const ProgramRun run = RunProgram("/usr/bin/ffprobe", {"-v", "trace", path});
    return run.err.find("type:'" + type + "'") != std::string::npos;
}

inline uint64_t Mp4Field(const Mp4Bytes& bytes, std::size_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

inline void SetMp4Field(Mp4Bytes& bytes, std::size_t at, int width, uint64_t value) {
    for (int i = width; i-- > 0; value >>= 8)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value);
}

struct TopBox {
    std::string type;
    std::size_t at, header, size;
};

// The boxes at the top level, 32- and 64-bit.
inline std::vector<TopBox> TopBoxes(const Mp4Bytes& bytes) {
    std::vector<TopBox> boxes;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        TopBox box{std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                               bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8),
                   at, 8, static_cast<std::size_t>(Mp4Field(bytes, at, 4))};
        if (box.size == 1) {
            box.header = 16;
            box.size = static_cast<std::size_t>(Mp4Field(bytes, at + 8, 8));
        }
        if (box.size < box.header) break;
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

inline std::size_t CountTopBoxes(const std::string& path, const std::string& type) {
    std::size_t count = 0;
    for (const TopBox& box : TopBoxes(ReadBytes(path))) count += box.type == type;
    return count;
}

// Where the four letters `type` stand, wherever in the file.
inline std::vector<std::size_t> TypePlaces(const Mp4Bytes& bytes, const std::string& type) {
    std::vector<std::size_t> places;
    for (std::size_t at = 4; at + 4 <= bytes.size(); ++at)
        if (std::equal(type.begin(), type.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            places.push_back(at);
    return places;
}

// A fragmented file as FFmpeg writes it (its `moov` before its fragments), rebuilt with the boxes
// at the top level named in `wide` given 64-bit sizes and, where `withoutUserData`, the `moov`'s
// `udta` left out: each fragment's base offset, the index's entries and the index's own size
// (`mfro`) moved along, so that it plays as before.
inline Mp4Bytes Rebuilt(const Mp4Bytes& narrow, const std::vector<std::string>& wide,
                        bool withoutUserData) {
    Mp4Bytes rebuilt;
    int64_t moovGrowth = 0, mfraGrowth = 0;
    for (const TopBox& box : TopBoxes(narrow)) {
        const auto from = narrow.begin() + static_cast<std::ptrdiff_t>(box.at);
        Mp4Bytes body;
        if (box.type == "moov" && withoutUserData) {
            const Mp4Bytes inner(from + static_cast<std::ptrdiff_t>(box.header),
                                 from + static_cast<std::ptrdiff_t>(box.size));
            for (const TopBox& child : TopBoxes(inner))
                if (child.type != "udta")
                    body.insert(body.end(), inner.begin() + static_cast<std::ptrdiff_t>(child.at),
                                inner.begin() + static_cast<std::ptrdiff_t>(child.at + child.size));
        } else {
            body.assign(from + static_cast<std::ptrdiff_t>(box.header),
                        from + static_cast<std::ptrdiff_t>(box.size));
        }
        const bool widened = std::find(wide.begin(), wide.end(), box.type) != wide.end();
        const std::size_t header = widened ? 16 : 8, at = rebuilt.size();
        rebuilt.resize(at + header);
        SetMp4Field(rebuilt, at, 4, widened ? 1 : body.size() + header);
        std::copy(box.type.begin(), box.type.end(),
                  rebuilt.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        if (widened) SetMp4Field(rebuilt, at + 8, 8, body.size() + header);
        rebuilt.insert(rebuilt.end(), body.begin(), body.end());
        const int64_t growth =
            static_cast<int64_t>(body.size() + header) - static_cast<int64_t>(box.size);
        if (box.type == "moov") moovGrowth = growth;
        if (box.type == "mfra") mfraGrowth = growth;
    }
    const auto move = [&](std::size_t at, int width, int64_t by) {
        SetMp4Field(rebuilt, at, width, Mp4Field(rebuilt, at, width) + static_cast<uint64_t>(by));
    };
    for (const std::size_t tfhd : TypePlaces(rebuilt, "tfhd"))
        if (Mp4Field(rebuilt, tfhd + 5, 3) & 1) move(tfhd + 12, 8, moovGrowth);
    for (const std::size_t tfra : TypePlaces(rebuilt, "tfra")) {
        const int wide64 = rebuilt[tfra + 4] == 1 ? 8 : 4;
        const uint64_t sizes = Mp4Field(rebuilt, tfra + 12, 4);
        const uint64_t entry = 2 * wide64 + (sizes >> 4 & 3) + (sizes >> 2 & 3) + (sizes & 3) + 3;
        for (uint64_t i = 0; i < Mp4Field(rebuilt, tfra + 16, 4); ++i)
            move(tfra + 20 + i * entry + wide64, wide64, moovGrowth);
    }
    for (const std::size_t mfro : TypePlaces(rebuilt, "mfro")) move(mfro + 8, 4, mfraGrowth);
    return rebuilt;
}
