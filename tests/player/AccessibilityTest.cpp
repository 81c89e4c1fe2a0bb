// Every control of every window has a name a screen reader can say and says
// what it is for, without the captions on screen changing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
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

// Asks Qt for the accessible interface a screen reader would use and returns one of its texts, the
// name unless told otherwise. A control without an interface gives an empty string, so the checks
// for a non-empty name fail on it instead of following a null pointer.
QString Spoken(QWidget& control, QAccessible::Text what = QAccessible::Name) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&control);
    return a ? a->text(what) : QString();
}

// A control added to a window later without a name or a description shows
// here, and so does a caption hidden behind a name set over it.
void ExpectEveryControlNamedAndDescribed(QWidget& window, const char* name) {
    int controls = 0;
    // Direct children only: the parts Qt builds inside a control, such as a list's viewport, are
    // not held to the rule, and neither is anything placed inside a container widget.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QMenu*>(control)) continue;  // menus speak with their entries' texts
        ++controls;
        const std::string what = std::string(name) + ": " + control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleDescription().isEmpty()) << what;
        EXPECT_FALSE(Spoken(*control).trimmed().isEmpty()) << what;
        auto* button = qobject_cast<QAbstractButton*>(control);
        // The first character decides whether the caption must also be the name. "Play" starts
        // with a letter, so it has to be spoken as shown; "<|" does not, so it may be spoken as
        // "Previous track".
        if (button && button->text().front().isLetter()) {
            EXPECT_EQ(Spoken(*control), button->text()) << what << ": a caption is its name";
        }
        auto* label = qobject_cast<QLabel*>(control);
        // An empty label is let off here, since its name then tells what it is for; the check
        // above still wants that name to be non-empty.
        if (label && !label->text().isEmpty()) {
            EXPECT_EQ(Spoken(*control), label->text()) << what << ": a text is its name";
        }
    }
    // Without this a window whose controls were not found would pass, because the loop would have
    // had nothing to check.
    EXPECT_GT(controls, 1) << name;
}

TEST(Accessibility, EveryControlOfThePlayerWindowHasANameAndADescription) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    // Declared after the player, the desktop and the settings folder, so it is destroyed before
    // the things it was given.
    frmMain w(player, desktop, nullptr, settings.path());
    ExpectEveryControlNamedAndDescribed(w, "player window");

    // 9 characters and 150 more make 159, long enough to show that neither the label's text nor
    // its spoken name gets cut.
    const QString longTitle = "Artist - " + QString(150, 'x');
    w.lblSongInfo.SetText(longTitle);
    const struct {
        const char* row;
        QWidget& control;
        QString caption;  // on screen, unchanged
        QString name;     // what a screen reader says
        QString description;
    } rows[] = {
        {"previous: a word, not punctuation", w.cmdPrevious, "<|", "Previous track",
         "Previous track"},
        {"next: a word, not punctuation", w.cmdNext, "|>", "Next track", "Next track"},
        {"a button says its caption", w.cmdPlay, "Play", "Play", "Play the selected track"},
        {"a clickable caption says its text", w.lblMinVolume, "Min", "Min",
         "Volume to its minimum"},
        {"volume slider", w.scrollVolume, "", "Volume", "Volume"},
        {"balance slider", w.scrollBalance, "", "Balance", "Balance"},
        {"seek bar", w.scrollPos, "", "Position", "Position"},
        {"playlist", w.playList, "", "Playlist", "Playlist"},
        {"an empty value says what it is for", w.lblDurationTime, "", "Duration", "Duration"},
        {"the song line says its whole line", w.lblSongInfo, longTitle, longTitle, "Song"},
    };
    // Each row holds a reference to a live control, and the casts pick the kinds that have a
    // caption to compare. For sliders and the playlist neither cast succeeds, so their empty
    // caption is not checked, only name and description.
    for (const auto& r : rows) {
        if (auto* b = qobject_cast<QAbstractButton*>(&r.control)) {
            EXPECT_EQ(b->text(), r.caption) << r.row;
        }
        if (auto* l = qobject_cast<QLabel*>(&r.control)) {
            EXPECT_EQ(l->text(), r.caption) << r.row;
        }
        EXPECT_EQ(Spoken(r.control), r.name) << r.row;
        EXPECT_EQ(Spoken(r.control, QAccessible::Description), r.description) << r.row;
    }
    // Has to come after the loop, whose row for this label expects it empty and named "Duration".
    w.lblDurationTime.SetText("02:05");
    EXPECT_EQ(Spoken(w.lblDurationTime), "02:05") << "a value says itself once it has one";
}

TEST(Accessibility, EveryControlOfTheOtherWindowsHasANameAndADescription) {
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmID3Tag tag(desktop);
    ExpectEveryControlNamedAndDescribed(tag, "tag window");
    frmOptions options(desktop, settings.path());
    ExpectEveryControlNamedAndDescribed(options, "Options");
    frmAdd add(15);
    ExpectEveryControlNamedAndDescribed(add, "add window");
    frmCredits credits(desktop);
    ExpectEveryControlNamedAndDescribed(credits, "credits");
    auto* popUp = new frmPopUp(desktop);  // may end itself; owned through the QPointer below
    QPointer<frmPopUp> held(popUp);
    ExpectEveryControlNamedAndDescribed(*popUp, "pop-up");
    // If the pop-up has already deleted itself, the QPointer is null and this delete does nothing;
    // otherwise it frees the window here.
    delete held.data();

    // Unlike a label, a text box keeps its name when filled: the typed text is reported as the
    // value, so a listener hears both what the box is for and what it holds.
    tag.txtArtist.setText("Someone");
    EXPECT_EQ(Spoken(tag.txtArtist), "Artist") << "a box is named by what it holds";
    EXPECT_EQ(Spoken(tag.txtArtist, QAccessible::Value), "Someone");
    EXPECT_EQ(Spoken(credits.Picture1), "Picture of the player");
    EXPECT_EQ(Spoken(*options.chkPopUp), "Popups");
}

}  // namespace
}  // namespace vesk
