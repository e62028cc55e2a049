// Looks up songs' lengths for a window without holding up its thread: a song on a slow share, or
// one whose length is found only by decoding it whole, takes as long as it takes on a thread of
// the lookup's own, and the answer reaches `answer` on the window's thread. Only the latest
// question is answered; one asked while another is looked up waits for it. Going, the lookup
// waits for the one under way, so that the work it uses is not gone under it.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "app/AudioWork.h"
#include "app/LatestQuestion.h"
#include "platform/qt/CallQueue.h"

class LengthLookup {
public:
    using Answer = std::function<void(const std::string& path, SongLength length)>;
    // Made on the window's thread, where the answers come; `work` must outlive the lookup.
    LengthLookup(const AudioWork& work, Answer answer);
    ~LengthLookup();
    LengthLookup(const LengthLookup&) = delete;
    LengthLookup& operator=(const LengthLookup&) = delete;

    void Ask(const std::string& path);

private:
    void LookUp();

    const AudioWork& work_;
    Answer answer_;
    CallQueue toWindow_;
    LatestQuestion questions_;
    std::thread thread_;  // last: it starts once the rest is there
};
