// Every control of the player window says what it is to assistive tools,
// without losing its own name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>
#include <QTemporaryDir>

#include "Accessibility.h"
#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmMain.h"

namespace vesk {
namespace {

TEST(Accessibility, EveryControlHasADescriptionAndKeepsItsName) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain w(player, desktop, nullptr, settings.path());
    DescribeControls(w);

    // A control added to the window later without a description shows here.
    int controls = 0;
    for (QWidget* control : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QMenu*>(control)) continue;  // menus speak with their entries' texts
        ++controls;
        EXPECT_FALSE(control->accessibleDescription().isEmpty())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
        EXPECT_TRUE(control->accessibleName().isEmpty())
            << "a set name would hide the text or caption of "
            << control->objectName().toStdString();
    }
    EXPECT_GT(controls, 30);

    const struct {
        QWidget* control;
        QString name;
    } spoken[] = {{&w.cmdPlay, "Play"}, {&w.cmdNext, "|>"}, {&w.lblMinVolume, "Min"}};
    for (const auto& s : spoken) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s.control);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), s.name);
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
    }
    w.lblCurrentTime.SetText("02:05");
    QAccessibleInterface* time = QAccessible::queryAccessibleInterface(&w.lblCurrentTime);
    EXPECT_EQ(time->text(QAccessible::Name), "02:05");
    EXPECT_EQ(time->text(QAccessible::Description), "Current time");
}

}  // namespace
}  // namespace vesk
