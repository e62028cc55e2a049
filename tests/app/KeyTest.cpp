// Which key on which focused control taps how often.
#include <gtest/gtest.h>

#include "tests/app/MainWindowFixture.h"

namespace {

// One row of the table: the keys go in order to the control named by focus, then the tap count and
// the focus are checked.
struct KeyCase {
    const char* name;
    const char* focus;  // object name of the focused control
    std::vector<Qt::Key> keys;
    // At most 4, since the check expects every tap in bar 1.
    int taps;
    const char* focusAfter;  // object name
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would print as raw
// bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter, as the fixture already brings the testing::Test
// base.
class KeyTest : public MainWindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, TapsAndFocus) {
    const KeyCase& c = GetParam();
    QTest::mouseClick(ShowNumbers(), Qt::LeftButton);  // shows the table, focus back on Beat
    // The name must match a child widget, or this dereferences null. The table has to be visible
    // by now, as a hidden widget cannot take the focus.
    form.findChild<QWidget*>(c.focus)->setFocus();
    // Qt delivers Shift+Tab as Key_Backtab with Shift held, so that key gets the modifier too.
    for (Qt::Key key : c.keys)
        PressKey(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // The panel reads beat(bar) with four beats to a bar: two taps give "2(1)", a fifth would give
    // "1(2)".
    const QString beat = c.taps == 0 ? "" : QString("%1(1)").arg(c.taps);
    EXPECT_EQ(Status()->PanelText(2), beat);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focusAfter);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Space on Beat counts 2: its key-down taps and its release clicks the button.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(
        KeyCase{"LetterOnBeat", "Button2", {Qt::Key_A}, 1, "Button2"},
        KeyCase{"EnterOnBeat", "Button2", {Qt::Key_Return}, 1, "Button2"},
        KeyCase{"KeypadEnterOnBeat", "Button2", {Qt::Key_Enter}, 1, "Button2"},
        KeyCase{"SpaceOnBeat", "Button2", {Qt::Key_Space}, 2, "Button2"},
        KeyCase{"EscapeOnBeat", "Button2", {Qt::Key_Escape}, 1, "Button2"},
        KeyCase{"FunctionKeyOnBeat", "Button2", {Qt::Key_F5}, 1, "Button2"},
        KeyCase{"LetterOnReset", "Button1", {Qt::Key_X, Qt::Key_Y}, 2, "Button1"},
        KeyCase{"EnterOnCheckBox", "CheckBox1", {Qt::Key_Return}, 1, "CheckBox1"},
        KeyCase{"LetterOnCheckBox", "CheckBox1", {Qt::Key_A}, 0, "CheckBox1"},
        KeyCase{"LetterOnTable", "StringGrid1", {Qt::Key_A, Qt::Key_Down}, 0, "StringGrid1"},
        KeyCase{"EnterOnTable", "StringGrid1", {Qt::Key_Return}, 1, "StringGrid1"},
        KeyCase{"LetterOnTonrad", "Button3", {Qt::Key_A}, 0, "Button3"},
        KeyCase{"TabFromBeat", "Button2", {Qt::Key_Tab}, 0, "Button1"},
        KeyCase{"TabRound",
                "Button2",
                {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab},
                0,
                "Button2"},
        KeyCase{"TabToTable", "Button2", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab}, 0, "StringGrid1"},
        KeyCase{"TabOutOfTable", "StringGrid1", {Qt::Key_Tab}, 0, "Button3"},
        KeyCase{"ShiftTabFromBeat", "Button2", {Qt::Key_Backtab}, 0, "Button3"},
        KeyCase{"ShiftAloneOnBeat", "Button2", {Qt::Key_Shift}, 0, "Button2"},
        KeyCase{"RightOnBeat", "Button2", {Qt::Key_Right}, 0, "Button1"},
        KeyCase{"DownOnReset", "Button1", {Qt::Key_Down}, 0, "CheckBox1"},
        KeyCase{"LeftOnReset", "Button1", {Qt::Key_Left}, 0, "Button2"},
        KeyCase{"UpOnBeat", "Button2", {Qt::Key_Up}, 0, "Button3"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The same three Tabs end on StringGrid1 in TabToTable, where the table is shown.
TEST_F(MainWindowTest, TabSkipsTheHiddenTable) {
    Beat()->setFocus();
    PressKey(Qt::Key_Tab);
    PressKey(Qt::Key_Tab);
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Tonrad());
}

TEST_F(MainWindowTest, EveryAutoRepeatedKeyDownIsATap) {
    PressKey(Qt::Key_A);
    for (int i = 0; i < 5; ++i) RepeatKey(Qt::Key_A, "a");
    // One press and five repeats make six taps: beat 2 of bar 2.
    EXPECT_EQ(Status()->PanelText(2), "2(2)");
    Beat()->setFocus();
    RepeatKey(Qt::Key_Space, " ");  // a space held down taps, and clicks once on release
    RepeatKey(Qt::Key_Space, " ");
    // Eight taps: each repeat added one, and no click is counted yet.
    EXPECT_EQ(Status()->PanelText(2), "4(2)");
}

TEST_F(MainWindowTest, SpaceOnResetTapsThenResets) {
    // Fifteen taps, so that the space's key-down completes a measurement before the reset.
    now = 1'000'000;
    // Taps fall at 1,000,000 to 1,007,000; the space at 1,007,500 is the sixteenth and closes the
    // fifteenth interval of 500 ms.
    for (int i = 0; i < 15; ++i, now += 500) PressKey(Qt::Key_A);
    Reset()->setFocus();
    PressKey(Qt::Key_Space);
    // The average outlives the reset, which proves that the tap came first.
    EXPECT_EQ(form.meter().average(), 60000.0 / 500);  // the tap measured 120 BPM
    EXPECT_EQ(form.meter().history()[19].tempo, 0.0);  // and the reset cleared it from view
    EXPECT_EQ(Status()->PanelText(2), "");
    EXPECT_EQ(QApplication::focusWidget(), Beat());
}

}  // namespace
