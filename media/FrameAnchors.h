// Where a stream's frames end on the song's timeline, noted while it is decoded once from its
// start, by the timestamp of the packet each came from: after a seek, the first frame whose
// packet was noted goes where it was, to the frame, however coarse the container's timestamps
// (Matroska's are milliseconds) and whatever the decoder left out at the very start. One frame
// in so many is noted, so that an hour of sound takes little memory. Decoding, seeking and
// reading the timestamps are the caller's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

class FrameAnchors {
public:
    struct Anchor {
        int64_t packetStamp;
        int64_t end;  // the song's frame after the last of the packet's frame
    };

    // In decoding order; a frame too near the last noted, or whose stamp is not later, is not.
    void Note(int64_t packetStamp, int64_t start, int64_t end) {
        if (!anchors_.empty() &&
            (start < anchors_.back().end + kSpacing || packetStamp <= anchors_.back().packetStamp))
            return;
        anchors_.push_back({packetStamp, end});
    }

    // Of the anchors ending at or before `frame`, the last's index; none before the first's end.
    std::optional<std::size_t> LastBefore(int64_t frame) const {
        const auto after =
            std::upper_bound(anchors_.begin(), anchors_.end(), frame,
                             [](int64_t at, const Anchor& anchor) { return at < anchor.end; });
        if (after == anchors_.begin()) return std::nullopt;
        return static_cast<std::size_t>(after - anchors_.begin() - 1);
    }
    const Anchor& operator[](std::size_t index) const { return anchors_[index]; }

    // Where the frame of the packet stamped so ends, if it was noted.
    std::optional<int64_t> EndOf(int64_t packetStamp) const {
        const auto found = std::lower_bound(
            anchors_.begin(), anchors_.end(), packetStamp,
            [](const Anchor& anchor, int64_t stamp) { return anchor.packetStamp < stamp; });
        if (found == anchors_.end() || found->packetStamp != packetStamp) return std::nullopt;
        return found->end;
    }

private:
    static constexpr int64_t kSpacing = 4096;  // frames
    std::vector<Anchor> anchors_;
};
