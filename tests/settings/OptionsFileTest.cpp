#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <cfenv>
#include <vector>

#include "Ini.h"
#include "OptionsFixture.h"
#include "frmOptions.h"

namespace vesk {
namespace {

using OptionsFile = OptionsFixture;

// The stored text as a number rounded half to even; only 0, 1 and 2 are
// states, everything else leaves the box checked.
TEST_F(OptionsFile, ReadingTheStoredSetting) {
    struct Row {
        const char* value;
        int state;
    };
    const Row rows[] = {
        {"", 1},    {"abc", 1}, {"7", 1},   {"-1", 1},  {"0", 0},    {"1", 1},    {"2", 2},
        {"1.5", 2}, {"0.5", 0}, {"2.5", 2}, {"2.6", 1}, {"-0.4", 0}, {"1abc", 1},
    };
    for (const Row& row : rows) {
        const QByteArray bytes = QByteArray("[Options]\nPopups=") + row.value + "\n";
        Write(bytes);
        frmOptions options(desktop, dir.path());
        EXPECT_EQ(options.PopUpState(), row.state) << '"' << row.value << '"';
        EXPECT_EQ(Read(), bytes) << "reading wrote to the file";
    }
}

// Halves go to even whatever rounding mode the process was left in.
TEST_F(OptionsFile, ReadingDoesNotDependOnTheRoundingMode) {
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        const std::vector<int> states = {frmOptions::StateFromText("0.5"),
                                         frmOptions::StateFromText("1.5"),
                                         frmOptions::StateFromText("2.5")};
        std::fesetround(saved);
        EXPECT_EQ(states, (std::vector<int>{0, 2, 2})) << "mode " << mode;
    }
}

TEST_F(OptionsFile, MissingFileStaysMissingOnRead) {
    frmOptions options(desktop, dir.path());
    EXPECT_EQ(options.PopUpState(), 1);
    EXPECT_FALSE(Exists());
}

// Saving writes the box's state and keeps every other byte of the file.
TEST_F(OptionsFile, SaveWritesTheStateAndKeepsTheRest) {
    const QByteArray before =
        "; kept as it is\n[Other]\nPopups=9\nx = y \n\n[Options]\nColour=blue\n"
        "Popups=1\nSize=3\n[Last]\nz=1\n";
    for (auto [state, text] : {std::pair{Qt::Unchecked, "0"}, std::pair{Qt::Checked, "1"},
                               std::pair{Qt::PartiallyChecked, "2"}}) {
        Write(before);
        frmOptions options(desktop, dir.path());
        options.chkPopUp->setCheckState(state);
        options.cmdSave->click();
        QByteArray expected = before;
        expected.replace("Popups=1\n", QByteArray("Popups=") + text + "\n");
        EXPECT_EQ(Read(), expected) << text;
        EXPECT_TRUE(options.isHidden());  // saving neither shows nor hides
    }
    EXPECT_TRUE(desktop.messages.empty());
}

// The first run: no file until "Save Options", then the section and the key.
TEST_F(OptionsFile, FirstSaveCreatesTheFile) {
    frmOptions options(desktop, dir.path());
    options.show();
    options.cmdSave->click();
    EXPECT_TRUE(options.isVisible());
    frmOptions nextRun(desktop, dir.path());
    EXPECT_EQ(nextRun.PopUpState(), 1);
    EXPECT_TRUE(Read().contains("[Options]"));
    EXPECT_TRUE(Read().contains("Popups=1"));
}

TEST_F(OptionsFile, SavedChoiceIsReadAtTheNextRun) {
    {
        frmOptions options(desktop, dir.path());
        options.chkPopUp->click();
        options.cmdSave->click();
    }
    frmOptions nextRun(desktop, dir.path());
    EXPECT_EQ(nextRun.PopUpState(), 0);
}

// A file just under the size the player reads, without the section: saving
// would make a file the next start ignores. The save says so and leaves it.
TEST_F(OptionsFile, SaveThatCouldNotBeReadBackWarns) {
    const QByteArray before = "[Big]\nk=" + QByteArray(kIniFileMax - 16, 'x') + "\n";
    Write(before);
    frmOptions options(desktop, dir.path());
    options.chkPopUp->click();
    options.cmdSave->click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front().title, "Error");
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(options.PopUpState(), 0) << "the box keeps the choice for this run";
}

}  // namespace
}  // namespace vesk
