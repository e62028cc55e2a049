// Tempolot's start-up: the application, its title and icon, the main window and the hidden
// converter window, then the event loop until the main window is closed. --help and --version
// answer without any window.
#include <cstdio>

#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    if (const auto answer = OptionAnswer(argc, argv, TEMPOLOT_VERSION)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    Application application(argc, argv);
    application.SetTitle("Tempolot");
    Application::setWindowIcon(ProgramIcon());
    TForm1 form1;
    TForm2 form2;
    form1.SetConverterWindow(form2);
    form1.show();
    return application.Run();
}
