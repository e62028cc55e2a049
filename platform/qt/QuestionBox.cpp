/*
 * Asks a yes-or-no question in a message box, or through the function set by SetQuestionPresenter
 * when there is one.
 */
#include "platform/qt/QuestionBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static is built on first use, whatever the order of static initialisation
// elsewhere.
std::function<bool(const QString&)>& Presenter() {
    static std::function<bool(const QString&)> presenter;
    return presenter;
}

}  // namespace

bool AskYesNo(const std::string& question) {
    const QString text = QString::fromStdString(question);
    if (Presenter()) return Presenter()(text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Escape or closing the box counts as Nein, so AskYesNo returns false.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void SetQuestionPresenter(std::function<bool(const QString&)> presenter) {
    Presenter() = std::move(presenter);
}
