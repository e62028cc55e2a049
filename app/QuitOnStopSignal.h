// The program's answer to SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl-C in its terminal):
// the converter's work stops, its temporary goes, the old target stays, and the program ends as
// a stopped command does (EndStopped). Catches the signals as it is made; lives as long as the
// event loop runs.
#pragma once

#include <QSocketNotifier>

#include "app/Unit2.h"

class QuitOnStopSignal {
public:
    explicit QuitOnStopSignal(TForm2& converter);

    // The program's exit status, unless a signal has stopped it: then it ends here.
    int StatusAfterRun(int status) const;

private:
    QSocketNotifier notice_;
};
