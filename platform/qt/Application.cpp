/*
 * Wraps event delivery in a catch, so that a std::exception ends in the error box instead of
 * leaving the event loop, and passes the locale's decimal point on as the separator.
 */
#include "platform/qt/Application.h"

#include <QEvent>
#include <QLocale>

#include "platform/DecimalSeparator.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/WindowsLook.h"

void ReadDecimalSeparatorFromLocale() {
    SetDecimalSeparator(QLocale().decimalPoint().toStdString());
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setFont(LayoutFont("MS Sans Serif", -11));
    ReadDecimalSeparatorFromLocale();
}

void Application::SetTitle(const QString& title) {
    // Only the name: a display name would be appended to every window's title on X11.
    setApplicationName(title);
}

int Application::Run() { return exec(); }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorBox(error);
        // Reports the event as handled; the loop then goes on with the next one.
        return true;
    }
}

bool Application::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) ReadDecimalSeparatorFromLocale();
    return QApplication::event(event);
}
