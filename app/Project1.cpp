// Tempolot's start-up: the application, its title, the main window and the hidden converter
// window, then the event loop until the main window is closed.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    Application application(argc, argv);
    application.SetTitle("Tempolot");
    TForm1 form1;
    TForm2 form2;
    form1.SetConverterWindow(form2);
    form1.show();
    return application.Run();
}
