#include "platform/qt/WorkAside.h"

#include <QCoreApplication>
#include <exception>
#include <thread>

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Sees every event of the application: input reaches a window's controls as widget events after
// the window system's window has had it, so the widget events are the ones held back.
class InputHold : public QObject {
public:
    InputHold(QWidget& window, const InputGate& gate) : window_(window), gate_(gate) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsUserInput(event->type())) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &window_) return false;
        return !gate_(widget, event);
    }

private:
    QWidget& window_;
    const InputGate& gate_;
};

}  // namespace

void RunAside(QWidget& window, CallQueue& toWindow, const std::function<void()>& work,
              const InputGate& gate) {
    const InputHold hold(window, gate);
    bool ended = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        toWindow.Post([&ended] { ended = true; });  // after everything the work has posted
    });
    // Not a nested QEventLoop: quitting the application ends those, and the work would be left
    // running. This loop waits for the work whatever else happens.
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (error) std::rethrow_exception(error);
}
