/*
 * The thread answers one question at a time; its number is checked again on the window's thread,
 * just before the answer is given.
 */
#include "app/LengthLookup.h"

LengthLookup::LengthLookup(const AudioWork& work, Answer answer)
    : work_(work), answer_(std::move(answer)), thread_([this] { LookUp(); }) {}

LengthLookup::~LengthLookup() {
    // Close first: it ends the wait in Next, without which join would block.
    questions_.Close();
    thread_.join();
}

void LengthLookup::Ask(const std::string& path) { questions_.Ask(path); }

void LengthLookup::LookUp() {
    while (const auto next = questions_.Next()) {
        const auto& [path, question] = *next;
        const SongLength length = work_.LengthOf(path);
        toWindow_.Post([this, path = path, length, question = question] {
            // A later question may have come while this one was looked up.
            if (!questions_.Outdated(question)) answer_(path, length);
        });
    }
}
