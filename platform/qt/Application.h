// The application object: owns the event loop, carries the title that captions the windows'
// error boxes, sets the layouts' font, and keeps the decimal separator in step with the user's
// locale (at start and whenever the locale changes).
#pragma once

#include <QApplication>

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    void SetTitle(const QString& title);
    // Runs the event loop until the main window is closed; returns the exit status.
    int Run();

    // The last net for an error that escapes anything else the loop dispatches: the error box.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

// Sets the process-wide decimal separator from the current default locale.
void ReadDecimalSeparatorFromLocale();
