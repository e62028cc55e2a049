// Looks up songs' lengths for a window without holding up its thread: a song on a slow share, or
// one whose length is found only by decoding it whole, takes as long as it takes on a thread of
// its own, and the answer reaches `answer` on the window's thread. Only the latest question is
// answered. A lookup still under way when the window goes is left to finish unheard.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "app/AudioWork.h"

class LengthLookup {
public:
    using Answer = std::function<void(const std::string& path, SongLength length)>;
    // `window` receives the answers; `work` must outlive every lookup.
    LengthLookup(QObject& window, const AudioWork& work, Answer answer);
    ~LengthLookup();
    LengthLookup(const LengthLookup&) = delete;
    LengthLookup& operator=(const LengthLookup&) = delete;

    void Ask(const std::string& path);

private:
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
    const AudioWork& work_;
};
