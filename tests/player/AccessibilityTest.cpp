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

// Asks through Qt's accessibility interface, the way a screen reader does, and not through the
// widget's own properties, so a name Qt derives from a caption counts as much as one set by hand.
// A control without an interface gives an empty string, which fails the callers' checks instead of
// crashing the test.
QString Spoken(QWidget& control, QAccessible::Text what = QAccessible::Name) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&control);
    return a ? a->text(what) : QString();
}

// A control added to a window later without a name or a description shows
// here, and so does a caption hidden behind a name set over it.
void ExpectEveryControlNamedAndDescribed(QWidget& window, const char* name) {
    int controls = 0;
    // Direct children only: the inner parts Qt builds into a list or a slider, such as viewports
    // and scroll bars, are not held to the rule. A control placed inside a container widget would
    // not be reached either.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QMenu*>(control)) continue;  // menus speak with their entries' texts
        ++controls;
        const std::string what = std::string(name) + ": " + control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleDescription().isEmpty()) << what;
        // Trimmed, so that a name made of blanks counts as no name.
        EXPECT_FALSE(Spoken(*control).trimmed().isEmpty()) << what;
        auto* button = qobject_cast<QAbstractButton*>(control);
        // Captions made of signs are exempt here, since a reader needs a word for them: "<|" is
        // spoken as "Previous track". A caption starting with a letter must be spoken exactly as
        // it stands.
        if (button && button->text().front().isLetter()) {
            EXPECT_EQ(Spoken(*control), button->text()) << what << ": a caption is its name";
        }
        auto* label = qobject_cast<QLabel*>(control);
        // A label that is empty for now has no text to say, so it only has to pass the two checks
        // above, as the duration label does with the name "Duration".
        if (label && !label->text().isEmpty()) {
            EXPECT_EQ(Spoken(*control), label->text()) << what << ": a text is its name";
        }
    }
    // Keeps the check from passing on nothing: a window whose children were no longer found would
    // run the loop zero times without a failure. Skipped menus do not count towards the two
    // controls needed.
    EXPECT_GT(controls, 1) << name;
}

TEST(Accessibility, EveryControlOfThePlayerWindowHasANameAndADescription) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain w(player, desktop, nullptr, settings.path());
    ExpectEveryControlNamedAndDescribed(w, "player window");

    // 9 + 150 = 159 characters, so that a name or a label text cut short anywhere on its way would
    // differ from the row's expectation.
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
        {"volume slider, read in dB", w.scrollVolume, "", "Volume in decibels", "Volume"},
        {"balance slider", w.scrollBalance, "", "Balance", "Balance"},
        {"seek bar", w.scrollPos, "", "Position", "Position"},
        {"playlist", w.playList, "", "Playlist", "Playlist"},
        {"an empty value says what it is for", w.lblDurationTime, "", "Duration", "Duration"},
        {"the song line says its whole line", w.lblSongInfo, longTitle, longTitle,
         "Song, Enter shows its tag"},
    };
    // A row's caption is compared for buttons and labels only. For the sliders, the seek bar and
    // the playlist neither cast succeeds, and their empty caption is just a filler; for the
    // duration label the empty caption is a real expectation.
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
    // The row above found this label empty and named "Duration". The name has to follow the text
    // as it changes, not stay as it was when the window was built.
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
    // If the pop-up has ended itself by now, the QPointer is null and the delete does nothing;
    // deleting through the plain pointer would then free it twice.
    delete held.data();

    // Unlike a label, a box keeps its name when it gets a text: what was typed is the value, and
    // the name still tells which box it is.
    tag.txtArtist.setText("Someone");
    EXPECT_EQ(Spoken(tag.txtArtist), "Artist") << "a box is named by what it holds";
    EXPECT_EQ(Spoken(tag.txtArtist, QAccessible::Value), "Someone");
    EXPECT_EQ(Spoken(credits.Picture1), "Picture of the player");
    EXPECT_EQ(Spoken(*options.chkPopUp), "Popups");
}

// A reader treats a "filler" as no window at all; a notification it speaks
// as it comes up.
TEST(Accessibility, EachWindowIsAFrameADialogOrANotification) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain w(player, desktop, nullptr, settings.path());
    frmID3Tag tag(desktop);
    frmOptions options(desktop, settings.path());
    frmAdd add(15);
    frmCredits credits(desktop);
    QPointer<frmPopUp> popUp(new frmPopUp(desktop));
    // The rows hold references, so every window, the pop-up on the heap included, has to live
    // until the loop is through.
    const struct {
        QWidget& window;
        QAccessible::Role role;
    } rows[] = {
        {w, QAccessible::Window},       {tag, QAccessible::Dialog},
        {options, QAccessible::Dialog}, {add, QAccessible::Dialog},
        {credits, QAccessible::Dialog}, {*popUp, QAccessible::Notification},
    };
    for (const auto& r : rows) {
        // The assertions in the loop carry no message of their own; the title in the trace tells
        // which window failed.
        SCOPED_TRACE(r.window.windowTitle().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&r.window);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), r.role);
        EXPECT_EQ(a->text(QAccessible::Name), r.window.windowTitle());
    }
    delete popUp.data();
}

// The volume slider's value to a reader is decibels, and a value a reader
// sets is heard at once, as a drag's is.
TEST(Accessibility, TheVolumeIsReadAndSetInDecibels) {
    FakeMediaPlayer player;
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain w(player, desktop, nullptr, settings.path());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w.scrollVolume);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = a->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), -40);
    EXPECT_EQ(value->maximumValue().toDouble(), 0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 2) << "what a key moves it by";
    // The slider counts in hundredths of a decibel: -1250 / 100 = -12.5. The odd half shows that
    // the fraction survives both as a number and in the spoken text.
    w.scrollVolume.SetValue(-1250);
    EXPECT_EQ(value->currentValue().toDouble(), -12.5);
    EXPECT_EQ(a->text(QAccessible::Value), "-12.5 dB");

    // Forgets what was recorded up to here, so that the list compared below holds only what the
    // reader's change causes.
    player.calls.clear();
    // The way back: -6.0 * 100 = -600 on the slider. Exactly one call must reach the player, with
    // no release of the slider or other step needed, and the window's own volume must agree with
    // both.
    value->setCurrentValue(-6.0);
    EXPECT_EQ(w.scrollVolume.value(), -600);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"SetVolume(-600)"}));
    EXPECT_EQ(w.Volume(), -600);
}

}  // namespace
}  // namespace vesk
