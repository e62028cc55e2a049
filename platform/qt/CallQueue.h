// Calls handed from any thread to the thread that made the queue, run there by its event loop in
// the order they came. The calls pass through a lock of the standard library's rather than the
// toolkit's own event queue, so that ThreadSanitizer, which cannot see into the toolkit, sees
// the handover as what it is.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class CallQueue : public QObject {
    Q_OBJECT

public:
    // From any thread; the queue must outlive the call's turn.
    void Post(std::function<void()> call);

private:
    Q_INVOKABLE void RunPosted();

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};
