#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "platform/qt/FileDialog.h"
#include "tests/support/QtHelpers.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Answers the next file dialog: records what it offers, then accepts `name` typed into it, or
// cancels when name is empty.
struct DialogAnswer {
    QStringList shownFilters;
    QString offeredName;

    void Give(const QString& name) {
        WhenIdle([this, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            for (int i = 0; types && i < types->count(); ++i) shownFilters << types->itemText(i);
            offeredName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
};

TEST(FileDialog, ShowsTheDescriptionsAndFiltersByThePatterns) {
    FileDialog dialog(FileDialog::Kind::kOpen,
                      "Wave-Audio-Dateien (*.wav)|*.wav|Alle Dateien (*:*)|*.*");
    EXPECT_EQ(dialog.NameFilters(),
              (QStringList{"Wave-Audio-Dateien (*.wav) (*.wav)", "Alle Dateien (*:*) (*)"}));
    DialogAnswer answer;
    answer.Give("");
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(answer.shownFilters,
              (QStringList{"Wave-Audio-Dateien (*.wav)", "Alle Dateien (*:*)"}));
    EXPECT_EQ(dialog.FileName(), "");
}

TEST(FileDialog, OpenTakesMissingFilesAndOffersTheLastName) {
    TemporaryFolder folder;
    FileDialog dialog(FileDialog::Kind::kOpen, "Alle|*.*");
    DialogAnswer first;
    first.Give(QString::fromStdString(folder / "nicht-da.wav"));
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName(), QString::fromStdString(folder / "nicht-da.wav"));
    DialogAnswer second;
    second.Give("");
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(second.offeredName, "nicht-da.wav");
    EXPECT_EQ(dialog.FileName(), QString::fromStdString(folder / "nicht-da.wav"));
}

TEST(FileDialog, SaveAppendsTheDefaultExtensionAndDoesNotAskBeforeOverwriting) {
    TemporaryFolder folder;
    WriteBytes(folder / "da.wav", {1, 2, 3});
    FileDialog dialog(FileDialog::Kind::kSave, "Wave|*.wav", "wav");
    DialogAnswer typed;
    typed.Give(QString::fromStdString(folder / "neu"));
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName(), QString::fromStdString(folder / "neu.wav"));
    DialogAnswer existing;
    existing.Give(QString::fromStdString(folder / "da.wav"));
    ASSERT_TRUE(dialog.Execute(nullptr));  // no question came up in between
    EXPECT_EQ(dialog.FileName(), QString::fromStdString(folder / "da.wav"));
}

}  // namespace
