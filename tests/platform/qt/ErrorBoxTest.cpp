/*
 * Checks how an error reaches the user: how its message gets a closing full stop, that an
 * exception thrown in a handler ends as a shown error, and what the box looks like. RunHandler is
 * tested with the errors captured by a helper, while the last test opens a real modal box and
 * answers it from a callback queued beforehand.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "platform/Exceptions.h"
#include "platform/qt/ErrorBox.h"
#include "tests/support/QtHelpers.h"

namespace {

TEST(ErrorBoxText, ClosesMessagesWithAFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {{"Datei nicht gefunden", "Datei nicht gefunden."},
                 {"Gleitkommaüberlauf", "Gleitkommaüberlauf."},  // ends in a multi-byte letter
                 {"", ""},
                 {"Schon zu Ende.", "Schon zu Ende."},
                 {"Klammer (zu)", "Klammer (zu)"},  // ')' comes before '.'
                 {"Strich -", "Strich -"},
                 {"Ziffer 5", "Ziffer 5."},
                 {"Schrägstrich /", "Schrägstrich /."}};
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), QString::fromUtf8(c.shown));
}

TEST(RunHandler, ShowsTheErrorAndCarriesOn) {
    CapturedErrors errors;
    bool after = false;
    // If the exception left RunHandler, the test would end here and the second handler would not
    // run.
    RunHandler([] { throw FloatOverflow(); });
    RunHandler([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(errors.captions, QStringList{"Tempolot"});
    EXPECT_EQ(errors.texts, QStringList{"Gleitkommaüberlauf."});
}

TEST(ErrorBox, IsAStopSignWithOneOkButton) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Queued first, because ShowErrorBox returns once the modal box is closed, and the click below
    // closes it.
    WhenIdle([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(InOutError(ENOENT));
    EXPECT_EQ(title, "Tempolot");
    EXPECT_EQ(text, "Datei nicht gefunden.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

}  // namespace
