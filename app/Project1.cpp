// Tempolot's start-up: the application and its title, the main window, the hidden converter
// window, then the event loop until the main window is closed; with a file named, the converter
// opens with it as its source once the main window is up. --help and --version answer without
// any window, and so does a usage error. Whatever the first sight of the main window does not need
// waits until it is on its way to the screen: the converter window is made after it is shown, the
// icon once the event loop runs, the audio module at the first conversion or detection. A stop
// signal ends it without leaving a half-written copy behind.
#include <QTimer>
#include <cstdio>

#include "app/AudioWorkModule.h"
#include "app/CommandLine.h"
#include "app/OnDemandAudioWork.h"
#include "app/ProgramIcon.h"
#include "app/QuitOnStopSignal.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    if (const auto answer = OptionAnswer(argc, argv, TEMPOLOT_VERSION)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    Application application(argc, argv);
    std::optional<QString> file;
    try {
        file = FileToOpen(Application::arguments());
    } catch (const UsageError& error) {
        std::fputs(UsageErrorText(error.what()).c_str(), stderr);
        return 2;
    }
    application.SetTitle("Tempolot");
    const OnDemandAudioWork audioWork(Application::applicationDirPath().toStdString() +
                                      "/" TEMPOLOT_AUDIO_MODULE_DIR "/" + kAudioWorkModuleName);
    TForm1 form1;
    form1.SetAudioWork(audioWork);
    form1.show();
    TForm2 form2(audioWork);
    form1.SetConverterWindow(form2);
    const QuitOnStopSignal quitOnStop(form2);
    QTimer::singleShot(0, [] { Application::setWindowIcon(ProgramIcon()); });
    if (file) QTimer::singleShot(0, &form1, [&form1, &file] { form1.OpenConverterWith(*file); });
    return quitOnStop.StatusAfterRun(application.Run());
}
