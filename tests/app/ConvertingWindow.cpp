// The program's windows and audio module as the program makes and opens them, with a conversion
// started at once in the converter window: for the test of how the program ends when a stop
// signal comes meanwhile.
//   converting_window SOURCE TARGET FROM TO [kept]
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/OnDemandAudioWork.h"
#include "app/QuitOnStopSignal.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    Application application(argc, argv);
    const QStringList args = Application::arguments();
    if (args.size() < 5) return 2;
    application.SetTitle("Tempolot");
    const OnDemandAudioWork work(TEMPOLOT_AUDIO_MODULE);
    TForm1 form1;
    form1.show();
    TForm2 form2(work);
    form1.SetConverterWindow(form2);
    const QuitOnStopSignal quitOnStop(form2);
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            form2.findChild<QLineEdit*>("Edit2")->setText(args[2]);
            form2.findChild<QLineEdit*>("Edit3")->setText(args[3]);
            form2.findChild<QLineEdit*>("Edit4")->setText(args[4]);
            form2.findChild<QCheckBox*>("CheckBox1")->setChecked(args.size() > 5);
            form2.findChild<QPushButton*>("Button3")->click();
        });
        form1.OpenConverterWith(args[1]);
    });
    return quitOnStop.StatusAfterRun(application.Run());
}
