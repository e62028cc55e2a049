/*
 * Ask leaves a path in a single slot and wakes the thread; LookUp takes it out, reads the length
 * with the mutex released, so that Ask need not wait, and posts the answer back.
 */
#include "app/LengthLookup.h"

LengthLookup::LengthLookup(const AudioWork& work, Answer answer)
    : work_(work), answer_(std::move(answer)), thread_([this] { LookUp(); }) {}

LengthLookup::~LengthLookup() {
    {
        const std::lock_guard lock(mutex_);
        going_ = true;
    }
    asked_.notify_all();
    thread_.join();
}

void LengthLookup::Ask(const std::string& path) {
    {
        const std::lock_guard lock(mutex_);
        // Replaces a path still waiting, which is then not looked up at all.
        question_ = path;
        ++latest_;
    }
    asked_.notify_all();
}

void LengthLookup::LookUp() {
    for (;;) {
        std::string path;
        unsigned question = 0;
        {
            std::unique_lock lock(mutex_);
            asked_.wait(lock, [&] { return going_ || question_; });
            // Tested before the question, so a path still waiting at the end is dropped.
            if (going_) return;
            path = std::move(*question_);
            question_.reset();
            question = latest_;
        }
        const SongLength length = work_.LengthOf(path);
        toWindow_.Post([this, path, length, question] {
            // A later question may have come while this one was looked up.
            if (question == latest_) answer_(path, length);
        });
    }
}
