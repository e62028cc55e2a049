#include "platform/qt/CallQueue.h"

#include <utility>

void CallQueue::Post(std::function<void()> call) {
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // By name: the toolkit makes the event itself, the calls' data stays behind the lock.
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void CallQueue::RunPosted() {
    std::function<void()> call;
    {
        const std::lock_guard lock(mutex_);
        if (calls_.empty()) return;  // run by an earlier turn
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
}
