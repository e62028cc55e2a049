/*
 * Drives the file dialog with prepared answers instead of a user: a DialogAnswer is set up before
 * each Execute, and the chosen path is then read from FileName. An empty answer acts as a
 * cancelled dialog, so Execute returns false and FileName keeps what it had. The filter string
 * alternates descriptions and patterns between its bars.
 */
#include <gtest/gtest.h>

#include "platform/qt/FileDialog.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/QtHelpers.h"
#include "tests/support/TemporaryFolder.h"

namespace {

TEST(FileDialog, ShowsTheDescriptionsAndFiltersByThePatterns) {
    FileDialog dialog(FileDialog::Kind::kOpen,
                      "Wave-Audio-Dateien (*.wav)|*.wav|Alle Dateien (*:*)|*.*");
    // The pattern *.* becomes a bare *, since Qt would match *.* only against names with a dot.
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
    // The file name is offered again without its folder, although FileName still holds the full
    // path.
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
