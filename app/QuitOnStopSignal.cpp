#include "app/QuitOnStopSignal.h"

#include <QCoreApplication>

#include "platform/StopSignals.h"

namespace {

int CaughtNotice() {
    CatchStopSignals("");  // a window program has no one to tell
    return StopNotice();
}

}  // namespace

QuitOnStopSignal::QuitOnStopSignal(TForm2& converter)
    : notice_(CaughtNotice(), QSocketNotifier::Read) {
    // The event loops end at once; the converter's handler returns once its work has.
    QObject::connect(&notice_, &QSocketNotifier::activated, [this, &converter] {
        notice_.setEnabled(false);
        converter.StopWork();
        QCoreApplication::quit();
    });
}

int QuitOnStopSignal::StatusAfterRun(int status) const {
    if (const int signal = StopSignal().load(); signal != 0) EndStopped(signal);
    return status;
}
