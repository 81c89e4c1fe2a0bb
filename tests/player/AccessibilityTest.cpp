// Every control of the player window says what it is to assistive tools,
// without losing its own name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmAdd.h"
#include "frmCredits.h"
#include "frmID3Tag.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"

namespace vesk {
namespace {

// A control added to a window later without a description shows here.
void ExpectEveryControlDescribed(QWidget& window, const char* name) {
    int controls = 0;
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QMenu*>(control)) continue;  // menus speak with their entries' texts
        ++controls;
        EXPECT_FALSE(control->accessibleDescription().isEmpty())
            << name << ": " << control->metaObject()->className() << " "
            << control->objectName().toStdString();
        EXPECT_TRUE(control->accessibleName().isEmpty())
            << name << ": a set name would hide the text or caption of "
            << control->objectName().toStdString();
    }
    EXPECT_GT(controls, 1) << name;
}

TEST(Accessibility, EveryControlOfThePlayerWindowHasADescriptionAndKeepsItsName) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain w(player, desktop, nullptr, settings.path());

    ExpectEveryControlDescribed(w, "player window");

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

TEST(Accessibility, EveryControlOfTheOtherWindowsHasADescription) {
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmID3Tag tag(desktop);
    ExpectEveryControlDescribed(tag, "tag window");
    frmOptions options(desktop, settings.path());
    ExpectEveryControlDescribed(options, "Options");
    frmAdd add(15);
    ExpectEveryControlDescribed(add, "add window");
    frmCredits credits(desktop);
    ExpectEveryControlDescribed(credits, "credits");
    auto* popUp = new frmPopUp(desktop);  // may end itself; owned through the QPointer below
    QPointer<frmPopUp> held(popUp);
    ExpectEveryControlDescribed(*popUp, "pop-up");
    delete held.data();

    QAccessibleInterface* artist = QAccessible::queryAccessibleInterface(&tag.txtArtist);
    EXPECT_EQ(artist->text(QAccessible::Description), "Artist");
}

}  // namespace
}  // namespace vesk
