#include "app/LengthLookup.h"

#include <mutex>
#include <thread>

struct LengthLookup::Mailbox {
    std::mutex mutex;
    QObject* window;  // none once the window has gone
    Answer answer;
    unsigned latest = 0;
};

LengthLookup::LengthLookup(QObject& window, const AudioWork& work, Answer answer)
    : mailbox_(std::make_shared<Mailbox>()), work_(work) {
    mailbox_->window = &window;
    mailbox_->answer = std::move(answer);
}

LengthLookup::~LengthLookup() {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->window = nullptr;
}

void LengthLookup::Ask(const std::string& path) {
    unsigned question = 0;
    {
        const std::lock_guard lock(mailbox_->mutex);
        question = ++mailbox_->latest;
    }
    std::thread([mailbox = mailbox_, &work = work_, path, question] {
        const SongLength length = work.LengthOf(path);
        const std::lock_guard lock(mailbox->mutex);
        if (!mailbox->window || question != mailbox->latest) return;
        QMetaObject::invokeMethod(
            mailbox->window,
            [mailbox, path, length, question] {
                // A later question may have come while this answer waited for the window.
                if (question == mailbox->latest) mailbox->answer(path, length);
            },
            Qt::QueuedConnection);
    }).detach();
}
