// Long work off the window's thread: RunAside runs it on a thread of its own and returns once it
// has ended, rethrowing what it threw, while the event loop goes on (the windows repaint, queued
// calls arrive, the window manager gets its answers). Meanwhile user input to one window (keys,
// clicks, the mouse, the wheel, touch, drops, shortcuts) is dropped unless a gate lets it
// through; closing the window still reaches it, and what a close means then is the window's to
// decide. What the work reports, it hands to the window's thread through `toWindow`, whose calls
// all run before RunAside returns.
#pragma once

#include <QEvent>
#include <QWidget>
#include <functional>

#include "platform/qt/CallQueue.h"

// Whether `event`, user input for `receiver` (the window or one of its controls), is let through.
using InputGate = std::function<bool(QWidget* receiver, QEvent* event)>;

void RunAside(QWidget& window, CallQueue& toWindow, const std::function<void()>& work,
              const InputGate& gate);
