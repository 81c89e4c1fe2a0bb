#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "AsUser.h"
#include "OptionsFixture.h"
#include "frmOptions.h"

namespace vesk {
namespace {

using Options = OptionsFixture;

TEST_F(Options, WindowAsLoaded) {
    frmOptions options(desktop, dir.path());
    EXPECT_FALSE(options.isVisible());
    EXPECT_EQ(options.windowTitle(), "Options");
    EXPECT_EQ(options.size(), QSize(4680 / 15, 3195 / 15));
    EXPECT_EQ(options.minimumSize(), options.maximumSize());
    const Qt::WindowFlags flags = options.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(options.chkPopUp->text(), "Popups");
    EXPECT_EQ(options.cmdHide->text(), "Hide");
    EXPECT_EQ(options.cmdSave->text(), "Save Options");
    EXPECT_EQ(options.chkPopUp->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(options.PopUpState(), 1);
    EXPECT_EQ(options.SettingsFile(), File());
}

// A user's click never gives the third state; on the third state (which
// only the file gives) it checks.
TEST_F(Options, ClicksToggleBetweenTwoStates) {
    frmOptions options(desktop, dir.path());
    options.chkPopUp->setCheckState(Qt::PartiallyChecked);
    ASSERT_EQ(options.PopUpState(), 2);
    std::vector<int> states;
    for (int i = 0; i < 4; ++i) {
        options.chkPopUp->click();
        states.push_back(options.PopUpState());
    }
    EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 0}));
    QTest::keyClick(options.chkPopUp, Qt::Key_Space);
    EXPECT_EQ(options.PopUpState(), 1);
}

// Hide only hides: shown again, the window has the box as it was left, and
// the file is not read again.
TEST_F(Options, HideAndShowKeepTheState) {
    frmOptions options(desktop, dir.path());
    options.show();
    options.chkPopUp->click();
    Write("[Options]\nPopups=1\n");
    options.cmdHide->click();
    EXPECT_TRUE(options.isHidden());
    options.show();
    EXPECT_EQ(options.PopUpState(), 0);
}

// The frame's close, where a window manager still offers one, does nothing:
// Hide is the way to dismiss the window.
TEST_F(Options, CloseIsTurnedAway) {
    frmOptions options(desktop, dir.path());
    options.show();
    options.chkPopUp->click();
    EXPECT_FALSE(options.close());
    EXPECT_TRUE(options.isVisible());
    EXPECT_EQ(options.PopUpState(), 0);
}

// A save that cannot be written says so and names the file; the box keeps
// the user's choice.
TEST_F(Options, FailedSaveWarns) {
    const QString missing = dir.path() + "/no such folder";
    frmOptions options(desktop, missing);
    options.chkPopUp->click();
    options.cmdSave->click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    const FakeDesktop::Message& box = desktop.messages.front();
    EXPECT_EQ(box.icon, Desktop::Icon::Warning);
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.contains(missing + "/settings.ini")) << box.text.toStdString();
    EXPECT_EQ(options.PopUpState(), 0);
    EXPECT_FALSE(QFile::exists(missing));
}

// A settings file the user may not write is not replaced behind its back:
// the save fails and says so.
TEST_F(Options, ReadOnlyFileIsNotReplaced) {
    const QByteArray before = "[Options]\nPopups=1\n";
    Write(before);
    ASSERT_TRUE(
        QFile::setPermissions(File(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(test::GiveToNobody(QFile::encodeName(dir.path()).constData()));
    ASSERT_TRUE(test::GiveToNobody(QFile::encodeName(File()).constData()));
    frmOptions options(desktop, dir.path());
    options.chkPopUp->click();
    {
        const test::AsNobody nobody;
        options.cmdSave->click();
    }
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front().title, "Error");
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

}  // namespace
}  // namespace vesk
