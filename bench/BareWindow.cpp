// The yardsticks for the program's start-up: a bare Qt Widgets window of the main window's size,
// and with --text the same window showing one line of text, which is the least any window with
// words in it pays (the toolkit reads the system's font configuration before it lays out text).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(400, 300);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel("Tempolot", &window);
        label->move(8, 8);
    }
    window.show();
    return application.exec();
}
