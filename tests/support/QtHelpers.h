// Small helpers for driving real windows in tests.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/qt/ErrorBox.h"

// Shows the window and makes it the active one, so that it has the keyboard focus.
inline void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
}

// Presses and releases a key on the focused control, as the keyboard would.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// One auto-repeated key-down on the focused control.
inline void RepeatKey(Qt::Key key, const QString& text) {
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
}

// Collects what the error box would have shown, for the life of the object.
class CapturedErrors {
public:
    CapturedErrors() {
        SetErrorPresenter([this](const QString& caption, const QString& text) {
            captions << caption;
            texts << text;
        });
    }
    ~CapturedErrors() { SetErrorPresenter({}); }
    QStringList captions;
    QStringList texts;
};

// Runs action once the event loop next turns, for windows that block in a loop of their own.
inline void WhenIdle(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Drags `data` onto `window` at `at` and drops it; whether the window took the drag.
inline bool DragAndDrop(QWidget& window, QPoint at, const QMimeData& data) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return enter.isAccepted() && move.isAccepted();
}
