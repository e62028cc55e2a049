/*
 * Turns a caught exception into caption and text and hands them to the presenter if one is set,
 * otherwise to a modal box.
 */
#include "platform/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

std::function<void(const QString&, const QString&)>& Presenter() {
    // One instance for the process, returned by reference so that SetErrorPresenter can assign
    // what ShowErrorBox reads.
    static std::function<void(const QString&, const QString&)> presenter;
    return presenter;
}

}  // namespace

QString ErrorBoxText(const std::string& message) {
    QString text = QString::fromStdString(message);
    // A final '!' (33) is below '.' (46) and stays as it is, while '7' (55) gets the stop. The
    // cast makes UTF-8 bytes above 127 count as greater, not negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
    return text;
}

void ShowErrorBox(const std::exception& error) {
    const QString caption = QApplication::applicationName();
    const QString text = ErrorBoxText(error.what());
    if (Presenter()) {
        Presenter()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(error);
    }
}

void SetErrorPresenter(std::function<void(const QString&, const QString&)> presenter) {
    Presenter() = std::move(presenter);
}
