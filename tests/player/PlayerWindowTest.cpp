// The player window in-process: start-up, placement, fixed size, the menu,
// mirroring, the tag and credits windows, and the Open and play commands over
// a fake media player control and a fake desktop.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "Placement.h"
#include "QtDesktop.h"
#include "X11Hints.h"
#include "frmAdd.h"
#include "frmCredits.h"
#include "frmID3Tag.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"

namespace vesk {
namespace {

using Calls = std::vector<std::string>;

// Builds what the fake ID3v1 reader returns when it has no tag to give: the status is set and the
// five texts stay empty. A row can tell from this that the tag window's fields were emptied, since
// a successful read in this table carries an empty status instead.
TagInfo Status(const char* status) {
    TagInfo t;
    t.status = status;
    return t;
}

// Files as the fake readers know them: a path the readers have no entry for
// does not exist.
struct TrackFile {
    // Without a header the play command leaves the three header labels as they were. /m/short.mp3
    // is such a file, so after /m/old.mp3 its row still expects 128, 44100 and Joint stereo.
    std::optional<HeaderInfo> header;
    TagInfo tag;
    // In seconds, with the fraction dropped on display: 125.4 shows as 02:05 and 200 as 03:20. The
    // readers don't hand it to the window; Play() gives it to the fake control, which reports it
    // after the load.
    double duration = 0;
    std::optional<TagInfo> other = std::nullopt;  // an ID3v2 or APE tag's texts
};

// The one table behind the three fake readers and Play(), so a file's tag, header and duration
// can't disagree. The static is filled at the first call and stays constant. A path left out on
// purpose, such as /m/gone.mp3, plays the missing file.
const std::map<std::string, TrackFile>& Files() {
    static const std::map<std::string, TrackFile> files = {
        {"/m/old.mp3",
         {HeaderInfo{"128", "44100", "Joint stereo"},
          {"", "Old Title", "Old Artist", "Old Album", "1999", "old"},
          200}},
        {"/m/new.mp3",
         {HeaderInfo{"320", "48000", "Stereo"},
          {"", "New Title", "New Artist", "New Album", "2024", "new"},
          125.4}},
        {"/m/no tag.mp3", {HeaderInfo{"192", "32000", "Mono"}, Status(kStatusNoTag), 61}},
        {"/m/short.mp3", {std::nullopt, Status(kStatusTooShort), 0}},
        {"/m/blank.mp3", {HeaderInfo{"128", "44100", "Stereo"}, {"", "", "", "", "", ""}, 30}},
        {"/m/zero.mp3", {HeaderInfo{"0", "22050", "Dual Channel"}, {"", "Z", "A", "", "", ""}, 10}},
        {"/m/v2.mp3",
         {HeaderInfo{"256", "44100", "Joint stereo"}, Status(kStatusNoTag), 90,
          TagInfo{"", "Звезда", "Кино", "Группа крови", "1988", "v2"}}},
        {"/m/both.mp3",
         {HeaderInfo{"128", "44100", "Stereo"},
          {"", "v1 Title", "v1 Artist", "", "", ""},
          20,
          TagInfo{"", "v2 Title", "v2 Artist", "", "", ""}}},
        {"/m/two\nlines.mp3", {HeaderInfo{"192", "32000", "Mono"}, Status(kStatusNoTag), 61}},
        // ID3v1 copies of a longer ID3v2 tag, as taggers write them.
        {"/m/cut.mp3",
         {HeaderInfo{"128", "44100", "Stereo"},
          {"", "A Title Far Longer Than Thirty", "Band", "An Album Far Longer Than Thirt", "2001",
           "", kFilledTitle | kFilledAlbum},
          20,
          TagInfo{"", "A Title Far Longer Than Thirty Bytes", "Band (v2)",
                  "An Album Far Longer Than Thirty Bytes", "2024", ""}}},
        {"/m/cut other.mp3",
         {HeaderInfo{"128", "44100", "Stereo"},
          {"", "A Title Far Longer Than Thirty", "", "", "", "", kFilledTitle},
          20,
          TagInfo{"", "Quite Another Title Altogether", "", "", "", ""}}},
    };
    return files;
}

// What the player shows, in one value a test can compare as a whole.
struct Display {
    // Shown(), OldShown(), NewShown() and several rows of the table fill this struct by position,
    // not by name. A new or moved member has to be followed in each of them: nearly all members
    // are strings, so two swapped ones would still compile and compare the wrong texts.
    std::string songInfo, bitrate, frequency, mode, duration, current, songName, artist;
    std::string status;
    std::vector<std::string> tagFields;  // artist, title, album, year, comment
    std::string length;                  // the tag window's mirror of the duration
    bool timerOn = false, seekEnabled = false;
    // The defaulted comparison takes in each member, so one EXPECT_EQ also catches a change in a
    // label the test was not thinking of. That is how a row proves what a command left alone.
    bool operator==(const Display&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Display. Without it a failed comparison would print the struct's raw bytes instead of its texts.
void PrintTo(const Display& d, std::ostream* os) {
    *os << "{songInfo '" << d.songInfo << "', header '" << d.bitrate << "/" << d.frequency << "/"
        << d.mode << "', duration '" << d.duration << "', current '" << d.current << "', songName '"
        << d.songName << "', artist '" << d.artist << "', status '" << d.status << "', tag [";
    for (const auto& f : d.tagFields) *os << "'" << f << "' ";
    *os << "], length '" << d.length << "', timer " << d.timerOn << ", seek " << d.seekEnabled
        << "}";
}

// The window works on the two fakes, so they are declared before it: members are destroyed in
// reverse order, and the window goes while both are still there. The members are public because
// the arrange functions of the play table reach them from outside the class.
class PlayerWindow : public ::testing::Test {
public:
    FakeMediaPlayer player;
    FakeDesktop desk;
    std::unique_ptr<frmMain> w;
    int announcements = 0;

    // Builds the window but doesn't call Load(), so a test that needs it visible, placed or
    // clickable calls Load() itself. The readers are passed in at construction, which keeps the
    // invented /m/ paths away from the disk.
    void SetUp() override {
        TrackFactsReaders readers;
        readers.readID3Tag = [](const std::string& path) {
            // An empty path is told apart from an unknown one. The row where the control fails to
            // report its file name ends here with kStatusNoFileName, while /m/gone.mp3 gets
            // kStatusNotFound.
            if (path.empty()) return Status(kStatusNoFileName);
            auto it = Files().find(path);
            return it == Files().end() ? Status(kStatusNotFound) : it->second.tag;
        };
        // An unknown path and a known file without a second tag both give nullopt, so this reader
        // can't tell a missing file; that is left to the status from readID3Tag.
        readers.readOtherTag = [](const std::string& path) -> std::optional<TagInfo> {
            auto it = Files().find(path);
            return it == Files().end() ? std::nullopt : it->second.other;
        };
        readers.readMP3Header = [](const std::string& path) -> std::optional<HeaderInfo> {
            auto it = Files().find(path);
            return it == Files().end() ? std::nullopt : it->second.header;
        };
        w = std::make_unique<frmMain>(player, desk, nullptr, QString(), readers);
        QObject::connect(w.get(), &frmMain::announcing, [this] { ++announcements; });
        // The control learns a file's duration when it loads it.
        player.durationsOnLoad.clear();
    }

    // Goes straight to the list widget and selects nothing; the tests select through SetListIndex
    // or Play(). Entries are appended, so a test that fills twice has to clear the list in between
    // or its indexes shift.
    void Fill(const std::vector<std::string>& paths) {
        for (const auto& p : paths) w->playList.addItem(QString::fromStdString(p));
    }

    // Selects the entry and runs the play command, with the fake control
    // knowing the file's duration as the real one does after loading.
    void Play(int index) {
        w->SetListIndex(index);
        // Both conditions matter. An index of -1 has no list item, and item() would return null. A
        // paused control resumes without loading, so a duration set now would describe a load that
        // doesn't happen.
        if (index >= 0 && player.state != MediaPlayer::kPaused) {
            auto it = Files().find(w->playList.item(index)->text().toStdString());
            // One load is expected, so one duration is given. A path outside the table gets 0. The
            // list is replaced, not extended, so nothing left by an earlier Play() can be taken
            // for this track's length.
            player.durationsOnLoad = {it == Files().end() ? 0 : it->second.duration};
        }
        w->PlayCommand();
    }

    // Forgets what has been recorded so far.
    void Reset() {
        // Clears the records but not the situation: the control's state and file name, the
        // playlist and the display all stay, as does the set of failing methods. A test can thus
        // start a track, call this, and then see just what the next command did.
        player.calls.clear();
        desk.beeps = 0;
        desk.messages.clear();
        announcements = 0;
    }

    // Reads the widgets, not the fakes, so it tells what a user would see. The order of the values
    // is the order of Display's members, with the tag window's five texts as artist, title, album,
    // year, comment, which differs from TagInfo's title before artist.
    Display Shown() {
        frmID3Tag& t = w->ID3Tag();
        auto s = [](const QString& q) { return q.toStdString(); };
        return {s(w->lblSongInfo.text()),
                s(w->txtBiteRate.text()),
                s(w->txtFrequency.text()),
                s(w->txtMode.text()),
                s(w->lblDurationTime.text()),
                s(w->lblCurrentTime.text()),
                s(w->lblSongName),
                s(w->lblArtist),
                s(t.lblStatus.text()),
                {s(t.txtArtist.text()), s(t.txtTitle.text()), s(t.txtAlbum.text()),
                 s(t.txtYear.text()), s(t.txtComment.text())},
                s(t.txtLength.text()),
                w->scrollSetter.isActive(),
                w->scrollPos.isEnabled()};
    }
};

// ---------------------------------------------------------------------------
// Start-up, placement, fixed size

TEST(Placement, CentresAcrossAndPutsAFifthOfTheFreeHeightAbove) {
    // The same struct serves both tables: the sizes are widths in the first and heights in the
    // second, all in twips. The unused axis is passed as 0, so each loop tests one coordinate on
    // its own.
    struct Row {
        const char* name;
        double screen, window;
        int place;  // (screen - window) rounded half to even, then \ 2 (Left) or \ 5 (Top)
    };
    // Traced: 15360 - 6610 = 8750, and half of it is 4375. 101 halves to 50.5 and is cut to 50. -5
    // halves to -2.5 and is cut to -2, where rounding down would give -3.
    const Row rows[] = {
        {"1024 px screen", 15360, 6610, 4375},
        {"free 101 truncates down", 101, 0, 50},
        {"free -5 truncates toward zero", 0, 5, -2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PlacementTwips(r.screen, 0, r.window, 0).x(), r.place) << r.name;
    }
    // The halving of Left hides which way a half rounds (100.5 and 101 both
    // give 50); the fifth of Top shows it.
    const Row tops[] = {
        {"768 px screen", 11520, 4845, 1335},
        {"free -4 truncates toward zero", -3, 1, 0},
        {"free 104.5 rounds to even 104, not away to 105", 104.5, 0, 20},
        {"free 9.5 rounds to even 10, not down to 9", 9.5, 0, 2},
    };
    // Traced: 11520 - 4845 = 6675, a fifth of which is 1335. 104.5 goes to 104 and gives 20, where
    // 105 would give 21. 9.5 goes to 10 and gives 2, where 9 would give 1. -4 divides to 0, not
    // -1.
    for (const Row& r : tops) {
        EXPECT_EQ(PlacementTwips(0, r.screen, 0, r.window).y(), r.place) << r.name;
    }
}

TEST_F(PlayerWindow, StartsAtItsFixedSizeAndPlaceWithoutTouchingTheControl) {
    // Has to be set before Load(), which places the window. 96 DPI means 15 twips to a pixel: 1280
    // x 15 = 19200 and 1024 x 15 = 15360.
    desk.screenTwips = {19200, 15360};  // 1280 x 1024 at 96 DPI
    w->Load();
    EXPECT_TRUE(w->isVisible());
    // 6610 / 15 = 440.67 and 4845 / 15 = 323, so the width rounds up to 441. The place is rounded
    // the same way: 6295 / 15 = 419.67 becomes 420, and 2103 / 15 = 140.2 becomes 140.
    EXPECT_EQ(w->size(), QSize(441, 323)) << "6610 x 4845 twips, not the designed 6555 x 4440";
    // Left (19200 - 6610) \ 2 = 6295 twips, Top (15360 - 4845) \ 5 = 2103 twips.
    EXPECT_EQ(w->pos(), QPoint(420, 140));
    EXPECT_TRUE(desk.messages.empty());
    // Setting the sliders to their first values runs through the same widgets the user moves. If
    // that reached the control, starting the player would already change the volume or balance,
    // and this list would not be empty.
    EXPECT_EQ(player.calls, Calls{}) << "the initial slider values send nothing";
    EXPECT_EQ(w->windowTitle(), "Vesk");
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    // The icon comes once the event loop runs, after the map.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->windowIcon().isNull(); }));

    // The idle state after start-up.
    EXPECT_EQ(w->playList.count(), 0);
    EXPECT_FALSE(w->scrollPos.isEnabled());
    EXPECT_EQ(w->scrollPos.value(), 0);
    EXPECT_EQ(w->scrollPos.maximum(), 100);
    EXPECT_FALSE(w->scrollSetter.isActive());
    EXPECT_EQ(w->scrollSetter.interval(), 1000);
    EXPECT_EQ(w->scrollVolume.value(), 0);
    EXPECT_EQ(w->scrollBalance.value(), 1);
    EXPECT_FALSE(w->HasID3Tag()) << "the tag window waits for its first use";

    // Every control lies within the window: the current track is state, not
    // a hidden label.
    for (QWidget* control : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The direct children also include windows of their own, such as menus. Their geometry is
        // in screen coordinates, so comparing it with the window's rectangle would mean nothing.
        if (control->isWindow()) continue;
        EXPECT_TRUE(w->rect().contains(control->geometry())) << control->objectName().toStdString();
    }
}

TEST_F(PlayerWindow, WithoutASoundDeviceWarnsOnceBeforeTheWindowAndStillOpens) {
    desk.soundDevices = 0;
    // Starts as true, the wrong answer, so the later EXPECT_FALSE also fails if the message box
    // never came up and the callback never ran.
    bool visibleDuringBox = true;
    desk.onMessage = [&](const FakeDesktop::Message&) { visibleDuringBox = w->isVisible(); };
    w->Load();
    ASSERT_EQ(desk.messages.size(), 1u);
    EXPECT_EQ(desk.messages[0],
              (FakeDesktop::Message{Desktop::Icon::Critical,
                                    "Your system can not play sound Files. No sound card was "
                                    "detected",
                                    "Sound Card Test"}));
    EXPECT_FALSE(visibleDuringBox);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PlayerWindow, ResizingInTheNormalStateReturnsToTheFixedSize) {
    w->Load();
    // With the limits still in place Qt itself would clamp the resize, and the test would pass
    // without the window doing anything. Once they are lifted, only the window's own handling can
    // bring 600 x 200 back to 441 x 323.
    w->setMinimumSize(0, 0);  // as a window manager would not care about it
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(600, 200);
    EXPECT_EQ(w->size(), QSize(441, 323));
}

TEST_F(PlayerWindow, GeometryComesFromTwipsAtTheScreensScale) {
    // The fixture's window was built in SetUp at the old scale, so a second one is made after the
    // change. It shares the fakes but takes the default readers, which is harmless here because
    // nothing is played.
    desk.twipsPerPixel = 12;  // 120 DPI
    frmMain big(player, desk);
    EXPECT_EQ(big.size(), QSize(551, 404));  // 6610 / 12 = 550.8, 4845 / 12 = 403.75
    EXPECT_EQ(big.cmdPlay.geometry(), QRect(70, 190, 81, 31));
}

// ---------------------------------------------------------------------------
// The context menu

TEST_F(PlayerWindow, MenuHoldsItsEntriesInOrder) {
    // Separators are written as "-" so that one comparison covers their place as well as the order
    // of the entries. The playback entries sit in a submenu of their own and are compared apart.
    std::vector<std::string> top, playback;
    for (QAction* a : w->mnuMain.actions())
        top.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    for (QAction* a : w->mnuPlayback.actions()) playback.push_back(a->text().toStdString());
    EXPECT_EQ(top,
              (std::vector<std::string>{"Playback", "-", "Credits", "Options", "Restore", "Exit"}));
    EXPECT_EQ(playback, (std::vector<std::string>{"Play", "Stop", "Pause", "Next", "Previous"}));
}

TEST_F(PlayerWindow, MenuOpensOnTheSurfaceAndPanelsButNotOnControls) {
    w->Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Presses are sent to the native window and not to a widget, so Qt picks the widget under the
    // pointer as it does for a real click. Sent to a widget directly, a press would skip the very
    // choice this test is about.
    QWindow* window = w->windowHandle();
    // The places of the panels are given in twips and converted with the window's own Px(), so
    // they follow the scale. The rows for controls take the centre of the control's geometry
    // instead, already in pixels.
    auto at = [&](int left, int top) { return QPoint(w->Px(left), w->Px(top)); };
    struct Row {
        const char* name;
        QPoint where;
        bool opens;
    };
    const Row rows[] = {
        {"window surface", at(60, 60), true},
        {"grey panel Shape1", at(180, 1200), true},
        {"light panel Shape3", at(1350, 1030), true},
        {"playlist panel Shape4", at(150, 4200), true},
        {"label", w->lblBiteRate.geometry().center(), false},
        {"button", w->cmdPlay.geometry().center(), false},
        {"slider", w->scrollVolume.geometry().center(), false},
        {"list", w->playList.geometry().center(), false},
        {"clickable label", w->lblMinVolume.geometry().center(), false},
    };
    for (const Row& r : rows) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(window, button, {}, r.where);
            EXPECT_EQ(w->mnuMain.isVisible(), r.opens) << r.name << ", button " << button;
            if (r.opens) {
                EXPECT_EQ(w->mnuMain.pos(), w->mapToGlobal(r.where))
                    << r.name << ": the menu opens at the pointer";
            }
            // An open menu grabs the mouse. Hiding it before the release keeps that release, and
            // the next round's press, from going to the menu instead of the window. Where no menu
            // opened, hide() does nothing.
            w->mnuMain.hide();
            QTest::mouseRelease(window, button, {}, r.where);
        }
    }
}

TEST_F(PlayerWindow, MenuEntriesRunTheirCommands) {
    Fill({"/m/new.mp3"});
    w->SetListIndex(0);
    // trigger() runs the entry's action without opening the menu. The beep count shows that the
    // entry goes through the whole play command and doesn't just call Play on the control.
    w->mnuPlay.trigger();
    EXPECT_EQ(player.state, MediaPlayer::kPlaying);
    EXPECT_EQ(desk.beeps, 1);
    w->mnuCredits.trigger();
    ASSERT_NE(w->Credits(), nullptr);
    EXPECT_TRUE(w->Credits()->isVisible());
}

TEST_F(PlayerWindow, ExitEndsTheEventLoopAtOnce) {
    w->Load();
    // The entry is triggered from a zero timer, thus from inside the event loop that exec() starts
    // below. A quit asked for before exec() would have no loop to end.
    QTimer::singleShot(0, w.get(), [this] { w->mnuExit.trigger(); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    // If the Exit entry fails to end the loop, this ends it after 5 s with 99. The test then fails
    // on the exit code instead of hanging.
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failsafe.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// ---------------------------------------------------------------------------
// Mirroring and the tag window

TEST_F(PlayerWindow, FourLabelsAreMirroredIntoTheTagWindowWhoeverChangesThem) {
    // Set on the label directly, with no play command involved: the mirror hangs on the label's
    // own change, so whatever writes the label reaches the tag window. It follows that the first
    // such write also brings that window into being.
    w->txtBiteRate.SetText("128");
    ASSERT_TRUE(w->HasID3Tag()) << "the first change creates the tag window";
    EXPECT_FALSE(w->ID3Tag().isVisible()) << "created hidden";
    w->txtFrequency.SetText("44100");
    w->txtMode.SetText("Mono");
    w->lblDurationTime.SetText("03:20");
    frmID3Tag& t = w->ID3Tag();
    EXPECT_EQ(t.txtBiterate.text(), "128");
    EXPECT_EQ(t.txtFreq.text(), "44100");
    EXPECT_EQ(t.txtMode.text(), "Mono");
    EXPECT_EQ(t.txtLength.text(), "03:20");

    // A typed text stays until the label changes again.
    t.txtBiterate.setText("typed");
    // A label set to the text it already holds announces nothing, so what was typed into the tag
    // window survives. Playing two tracks of the same bitrate in a row therefore doesn't overwrite
    // a typed bitrate; one of 192 after 128 does.
    w->txtBiteRate.SetText("128");
    EXPECT_EQ(t.txtBiterate.text(), "typed") << "the same text is no change";
    w->txtBiteRate.SetText("192");
    EXPECT_EQ(t.txtBiterate.text(), "192");
}

TEST_F(PlayerWindow, TagWindowShowsOnTheSongLineAndKeepsItsContentsWhileHidden) {
    w->Load();
    QTest::mouseDClick(&w->lblSongInfo, Qt::LeftButton);
    frmID3Tag& t = w->ID3Tag();
    ASSERT_TRUE(t.isVisible());
    EXPECT_EQ(t.windowTitle(), "ID3 Tag");
    EXPECT_FALSE(t.windowFlags() & Qt::WindowCloseButtonHint) << "Hide is the way out";
    EXPECT_FALSE(t.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(t.windowFlags() & Qt::WindowMaximizeButtonHint);
    // First shown centred on the 1024 x 768 screen by its outer size: 373 x
    // 297 pixels inside the 2 px frame the offscreen platform draws, so
    // ((1024 - 377) / 2, (768 - 301) / 2), the halves rounded. By the inner
    // size it would stand at (326, 236).
    ASSERT_EQ(t.frameGeometry().size(), t.size() + QSize(4, 4));
    EXPECT_EQ(t.pos(), QPoint(324, 234));
    t.txtTitle.setText("kept");

    QTest::mouseDClick(&w->lblSongInfo, Qt::LeftButton);
    EXPECT_TRUE(t.isVisible()) << "a second double-click leaves it visible";
    // close() returns false when the window refuses the close event, so this checks the refusal
    // itself, and the next line that the window is still up.
    EXPECT_FALSE(t.close()) << "only Hide dismisses it";
    EXPECT_TRUE(t.isVisible());

    // Moved away from the centre so that a second centring would be noticed when the window is
    // shown again. The typed "kept" does the same for the contents: a window created anew would
    // have lost both.
    t.move(30, 40);
    QTest::mouseClick(&t.cmdHide, Qt::LeftButton);
    EXPECT_FALSE(t.isVisible());
    t.close();  // a close from outside does not end it either
    EXPECT_TRUE(w->HasID3Tag());

    QTest::mouseDClick(&w->lblSongInfo, Qt::LeftButton);
    EXPECT_TRUE(t.isVisible());
    EXPECT_EQ(t.txtTitle.text(), "kept");
    EXPECT_EQ(t.pos(), QPoint(30, 40)) << "centred the first time only";
}

TEST_F(PlayerWindow, CreditsArePlacedOnEachCreationAndEndWithTheirCloseButton) {
    w->ShowCredits();
    frmCredits* first = w->Credits();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Credits");
    EXPECT_TRUE((first->windowFlags() & Qt::WindowType_Mask) == Qt::Tool) << "no taskbar button";
    // Placed by its outer size, 5190 x 2280 twips and the offscreen
    // platform's 2 px frame: (15360 - 5250) \ 2 = 5055 twips, (11520 - 2340)
    // \ 5 = 1836 twips. By the inner size it would stand at (339, 123).
    ASSERT_EQ(first->frameGeometry().size(), first->size() + QSize(4, 4));
    // 5055 / 15 = 337 and 1836 / 15 = 122.4, rounded to 122. The outer size is 350 x 156 pixels:
    // 5190 / 15 = 346 and 2280 / 15 = 152, each with 4 pixels of frame.
    EXPECT_EQ(first->pos(), QPoint(337, 122));
    EXPECT_FALSE(first->lblName.text().isEmpty());
    EXPECT_FALSE(first->Picture1.pixmap().isNull());

    first->move(10, 10);
    w->ShowCredits();
    EXPECT_EQ(w->Credits(), first) << "a show while open only makes it visible";
    EXPECT_EQ(first->pos(), QPoint(10, 10));

    // A QPointer turns null when its object is destroyed, which makes the destruction visible
    // without touching freed memory. The plain pointer must not be used after the close.
    QPointer<frmCredits> gone(first);
    first->close();
    // The main window forgets the credits at the close, before the object is really gone. A show
    // in that interval thus makes a new window instead of reviving one that is about to be
    // deleted.
    EXPECT_EQ(w->Credits(), nullptr);
    // Deferred deletions wait for an event loop, and none runs in this test. They are delivered by
    // hand here; without this line the object would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "its close button destroys it";

    w->ShowCredits();
    ASSERT_NE(w->Credits(), nullptr);
    EXPECT_EQ(w->Credits()->pos(), QPoint(337, 122)) << "placed anew";
}

// ---------------------------------------------------------------------------
// The play command

// The previous track, "Old Artist - Old Title", has been playing; then the row
// arranges its case and the play command runs once.
struct PlayRow {
    const char* name;
    // Runs after the old track has started and before the records are cleared, so its own calls,
    // beeps and messages don't count towards the row. The control's state it leaves behind, such
    // as paused, does.
    std::function<void(PlayerWindow&)> arrange;  // may be empty
    int select;                                  // entry selected before the command
    // Names of the control's methods that are to fail, set after the old track has loaded
    // normally. Methods that merely ask, such as GetState, GetDuration and GetFileName, can fail
    // here but don't appear in the calls a row expects.
    std::set<std::string> failing;
    Calls calls;  // on the control during the command
    Display shown;
    // How often the window emitted announcing during the command. The two missing-file rows expect
    // 0 because they stop before Play; every other row expects 1, even where nothing could be
    // played.
    int announced;
    bool warned = false;
};

// GoogleTest prints the parameter when a row fails. The short name replaces a byte dump of a
// struct that holds functions, sets and texts.
void PrintTo(const PlayRow& row, std::ostream* os) { *os << row.name; }

// PlayerWindow already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class PlayCommandPaths : public PlayerWindow, public ::testing::WithParamInterface<PlayRow> {};

// The rows select entries by their index in this list: 4 is the missing file and 9 the name with a
// line break. An entry put in the middle would silently send later rows to other files, so new
// ones belong at the end.
const std::vector<std::string> kList = {
    "/m/old.mp3",   "/m/new.mp3",  "/m/no tag.mp3", "/m/short.mp3", "/m/gone.mp3",
    "/m/blank.mp3", "/m/zero.mp3", "/m/v2.mp3",     "/m/both.mp3",  "/m/two\nlines.mp3"};

// What the old track left on the display.
Display OldShown() {
    // The starting point that each row is measured against, checked before the row begins. 200 s
    // show as 03:20, in the main window and in the tag window's mirror. The current time is still
    // empty right after a play command.
    return {"Old Artist - Old Title",
            "128",
            "44100",
            "Joint stereo",
            "03:20",
            "",
            "Old Title",
            "Old Artist",
            "",
            {"Old Artist", "Old Title", "Old Album", "1999", "old"},
            "03:20",
            true,
            true};
}

// What a play command that loaded the new track shows.
Display NewShown() {
    return {"New Artist - New Title",
            "320",
            "48000",
            "Stereo",
            "02:05",
            "",
            "New Title",
            "New Artist",
            "",
            {"New Artist", "New Title", "New Album", "2024", "new"},
            "02:05",
            true,
            true};
}

// For rows where the new track loads but one thing of the old remains. A failing GetDuration
// leaves 03:20 in both duration texts beside the new title, and a status from an earlier missing
// file stays although the new track plays.
Display NewWith(std::function<void(Display&)> change) {
    Display d = NewShown();
    change(d);
    return d;
}

// Whatever the change doesn't touch is expected to be the old track's, and that is an assertion
// too. Resuming from pause, for example, empties the five tag fields and must leave the song line,
// header and duration alone.
Display With(std::function<void(Display&)> change) {
    Display d = OldShown();
    change(d);
    return d;
}

const std::vector<std::string> kNoTag = {"", "", "", "", ""};
// The two calls each load makes, in this order: starting on load is switched off before the file
// name is set, so that playback waits for the window's own Play. A missing file stops after these
// two; a playable one adds "Play".
Calls LoadCalls(const char* path) {
    return {"SetStartOnLoad(false)", std::string("SetFileName(") + path + ")"};
}
// Takes the list by value and returns the longer copy, so it can be wrapped around LoadCalls()
// inside a table row.
Calls Plus(Calls c, const std::string& call) {
    c.push_back(call);
    return c;
}

TEST_P(PlayCommandPaths, LeavesWhatItsPathLeaves) {
    const PlayRow& row = GetParam();
    Fill(kList);
    Play(0);
    // An ASSERT, because the rows describe their result relative to this display. If the old track
    // didn't come up as expected, the comparison below would blame the wrong command.
    ASSERT_EQ(Shown(), OldShown());
    if (row.arrange) row.arrange(*this);
    Reset();
    // Comes after the old track and the arrangement, which have to succeed. Failing from the
    // start, SetFileName would leave the control without the old path that the last row relies on.
    player.failing = row.failing;
    // A row that selects nothing, or resumes from pause, loads no file, so it gives the control no
    // duration and runs the command bare. The state is read after arrange, which may have paused
    // the control.
    if (row.select >= 0 && player.state != MediaPlayer::kPaused) {
        Play(row.select);
    } else {
        w->SetListIndex(row.select);
        w->PlayCommand();
    }
    EXPECT_EQ(desk.beeps, 1) << "every run beeps";
    EXPECT_EQ(player.calls, row.calls);
    EXPECT_EQ(Shown(), row.shown);
    EXPECT_EQ(announcements, row.announced);
    if (row.warned) {
        EXPECT_EQ(
            desk.messages,
            (std::vector<FakeDesktop::Message>{
                {Desktop::Icon::Warning, "Select A File From The Playlist To Play", "Error"}}));
    } else {
        EXPECT_TRUE(desk.messages.empty());
    }
}

// The failure rows show how far the command goes on. An unreadable state counts as paused, so it
// sends just Play and loads nothing. After a failed SetFileName the control still holds
// /m/old.mp3, so the old facts are read and shown again although /m/new.mp3 is selected. A failed
// Play changes nothing in the display.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayCommandPaths,
    ::testing::Values(PlayRow{"NoSelection",
                              nullptr,
                              -1,
                              {},
                              {"Stop"},
                              With([](Display& d) {
                                  // The song line and the three header labels are absent here, so
                                  // they keep the old track's texts while all the rest empties.
                                  // This differs from the idle display, and the tag window's
                                  // length goes only because it mirrors the duration.
                                  d.duration = d.current = d.songName = d.artist = d.length = "";
                                  d.tagFields = kNoTag;
                                  d.timerOn = d.seekEnabled = false;
                              }),
                              1,
                              true},
                      PlayRow{"EmptyPlaylist",
                              [](PlayerWindow& t) { t.w->playList.clear(); },
                              -1,
                              {},
                              {"Stop"},
                              With([](Display& d) {
                                  // The same result as with nothing selected: the command judges
                                  // by the selection, and an empty list has none.
                                  d.duration = d.current = d.songName = d.artist = d.length = "";
                                  d.tagFields = kNoTag;
                                  d.timerOn = d.seekEnabled = false;
                              }),
                              1,
                              true},
                      PlayRow{"PausedResumesWhateverIsSelected",
                              [](PlayerWindow& t) { t.player.Pause(); },
                              1,
                              {},
                              {"Play"},
                              With([](Display& d) { d.tagFields = kNoTag; }),
                              1},
                      PlayRow{"NewTrackWithATag",
                              nullptr,
                              1,
                              {},
                              Plus(LoadCalls("/m/new.mp3"), "Play"),
                              NewShown(),
                              1},
                      PlayRow{"SameTrackAgainStartsOver",
                              nullptr,
                              0,
                              {},
                              Plus(LoadCalls("/m/old.mp3"), "Play"),
                              OldShown(),
                              1},
                      PlayRow{"MissingFileWithItsPathReported",
                              nullptr,
                              4,
                              {},
                              LoadCalls("/m/gone.mp3"),
                              With([](Display& d) {
                                  // The song line, header and duration still show the old track,
                                  // and the timer and seek slider stay on: a missing file ends the
                                  // command after the tag was read and before anything else is
                                  // written.
                                  d.status = kStatusNotFound;
                                  d.tagFields = kNoTag;
                              }),
                              0},
                      PlayRow{"MissingFileWithNoPathReported",
                              nullptr,
                              4,
                              {"GetFileName"},
                              LoadCalls("/m/gone.mp3"),
                              With([](Display& d) {
                                  // The path comes from asking the control back after the load,
                                  // not from the playlist. When that fails the reader is given an
                                  // empty path, and the status becomes the one for no file name,
                                  // though the entry has a name.
                                  d.status = kStatusNoFileName;
                                  d.tagFields = kNoTag;
                              }),
                              0},
                      PlayRow{"NoTagStillPlaysUnderItsFileName",
                              nullptr,
                              2,
                              {},
                              Plus(LoadCalls("/m/no tag.mp3"), "Play"),
                              Display{"no tag", "192", "32000", "Mono", "01:01", "", "no tag", "",
                                      kStatusNoTag, kNoTag, "01:01", true, true},
                              1},
                      PlayRow{"LineBreakInTheFileNameShowsAsAMark",
                              nullptr,
                              9,
                              {},
                              Plus(LoadCalls("/m/two\nlines.mp3"), "Play"),
                              Display{"two↵lines", "192", "32000", "Mono", "01:01", "", "two↵lines",
                                      "", kStatusNoTag, kNoTag, "01:01", true, true},
                              1},
                      PlayRow{"NoID3v1TagTakesTheOtherTagsTexts",
                              nullptr,
                              7,
                              {},
                              Plus(LoadCalls("/m/v2.mp3"), "Play"),
                              Display{"Кино - Звезда",
                                      "256",
                                      "44100",
                                      "Joint stereo",
                                      "01:30",
                                      "",
                                      "Звезда",
                                      "Кино",
                                      kStatusNoTag,
                                      {"Кино", "Звезда", "Группа крови", "1988", "v2"},
                                      "01:30",
                                      true,
                                      true},
                              1},
                      PlayRow{"AnID3v1TagWinsOverTheOthers",
                              nullptr,
                              8,
                              {},
                              Plus(LoadCalls("/m/both.mp3"), "Play"),
                              Display{"v1 Artist - v1 Title",
                                      "128",
                                      "44100",
                                      "Stereo",
                                      "00:20",
                                      "",
                                      "v1 Title",
                                      "v1 Artist",
                                      "",
                                      {"v1 Artist", "v1 Title", "", "", ""},
                                      "00:20",
                                      true,
                                      true},
                              1},
                      PlayRow{"TooShortForATagStillPlays",
                              nullptr,
                              3,
                              {},
                              Plus(LoadCalls("/m/short.mp3"), "Play"),
                              With([](Display& d) {
                                  // The file name without folder and extension stands in for the
                                  // title, and the artist is empty. The file has no header, so the
                                  // old bitrate, frequency and mode remain, while its duration of
                                  // 0 is written as 00:00.
                                  d.songInfo = d.songName = "short";
                                  d.artist = "";
                                  d.status = kStatusTooShort;
                                  d.tagFields = kNoTag;
                                  d.duration = d.length = "00:00";
                              }),
                              1},
                      PlayRow{"EmptyArtistAndTitleGiveTheBareSeparator",
                              nullptr,
                              5,
                              {},
                              Plus(LoadCalls("/m/blank.mp3"), "Play"),
                              Display{" - ", "128", "44100", "Stereo", "00:30", "", "", "", "",
                                      kNoTag, "00:30", true, true},
                              1},
                      PlayRow{"BitrateZeroStillWritesAllThreeLabels",
                              nullptr,
                              6,
                              {},
                              Plus(LoadCalls("/m/zero.mp3"), "Play"),
                              Display{"A - Z",
                                      "0",
                                      "22050",
                                      "Dual Channel",
                                      "00:10",
                                      "",
                                      "Z",
                                      "A",
                                      "",
                                      {"A", "Z", "", "", ""},
                                      "00:10",
                                      true,
                                      true},
                              1},
                      PlayRow{"OldStatusStaysAfterASuccessfulPlay",
                              [](PlayerWindow& t) { t.Play(4); },
                              1,
                              {},
                              Plus(LoadCalls("/m/new.mp3"), "Play"),
                              NewWith([](Display& d) { d.status = kStatusNotFound; }),
                              1},
                      PlayRow{"FailingPlayStillSetsTheDisplayAndAnnounces",
                              nullptr,
                              1,
                              {"Play"},
                              Plus(LoadCalls("/m/new.mp3"), "Play"),
                              NewShown(),
                              1},
                      PlayRow{"UnreadableStateCountsAsPaused",
                              nullptr,
                              1,
                              {"GetState"},
                              {"Play"},
                              With([](Display& d) { d.tagFields = kNoTag; }),
                              1},
                      PlayRow{"FailingDurationKeepsTheOldDurationText",
                              nullptr,
                              1,
                              {"GetDuration"},
                              Plus(LoadCalls("/m/new.mp3"), "Play"),
                              NewWith([](Display& d) { d.duration = d.length = "03:20"; }),
                              1},
                      PlayRow{"FailingLoadGoesOnWithThePathTheControlStillHolds",
                              nullptr,
                              1,
                              {"SetFileName"},
                              Plus(LoadCalls("/m/new.mp3"), "Play"),
                              OldShown(),
                              1}),
    [](const ::testing::TestParamInfo<PlayRow>& info) { return std::string(info.param.name); });

TEST_F(PlayerWindow, PlayCommandWarnsBeforeItStopsAndEmpties) {
    Fill({"/m/old.mp3"});
    Play(0);
    w->SetListIndex(-1);
    std::string currentDuringBox;
    Calls callsDuringBox;
    desk.onMessage = [&](const FakeDesktop::Message&) {
        // Taken while the warning box is open, which is the one moment that tells the order. After
        // the command the duration is empty and Stop has been called, whichever came first.
        currentDuringBox = w->lblDurationTime.text().toStdString();
        callsDuringBox = player.calls;
    };
    player.calls.clear();
    w->PlayCommand();
    EXPECT_EQ(currentDuringBox, "03:20");
    EXPECT_EQ(callsDuringBox, Calls{});
}

TEST_F(PlayerWindow, AnnouncementSeesTheNewTrackAndComesLast) {
    Fill({"/m/new.mp3"});
    std::string songName;
    bool timerOn = false;
    // The signal reaches this function before the emit returns, so the values are those at the
    // moment of the announcement. A listener such as a desktop notification would otherwise read
    // the previous track's title.
    QObject::connect(w.get(), &frmMain::announcing, [&] {
        songName = w->lblSongName.toStdString();
        timerOn = w->scrollSetter.isActive() && w->scrollPos.isEnabled();
    });
    Play(0);
    EXPECT_EQ(songName, "New Title");
    EXPECT_TRUE(timerOn);
}

// ---------------------------------------------------------------------------
// The Open command

TEST_F(PlayerWindow, OpenPutsTheChosenFileAloneInTheListAndPlaysIt) {
    Fill({"/m/old.mp3", "/m/zero.mp3"});
    Play(0);
    Reset();
    desk.dialogAnswers = {"/m/new.mp3"};
    // This test doesn't use Play() for the new file, so it tells the control the duration itself.
    player.durationsOnLoad = {125.4};
    // Starts at -1 so that a dialog that never opened can't be mistaken for an empty list.
    int entriesWhileAsked = -1;
    desk.onDialog = [&] { entriesWhileAsked = w->playList.count(); };
    w->OpenCommand();
    EXPECT_EQ(entriesWhileAsked, 0) << "the list is emptied before the dialog opens";
    ASSERT_EQ(desk.dialogs.size(), 1u);
    EXPECT_EQ(desk.dialogs[0].title, "Select File To Open");
    EXPECT_EQ(desk.dialogs[0].filter, "MP3 Files (*.mp3)");
    ASSERT_EQ(w->playList.count(), 1);
    EXPECT_EQ(w->playList.item(0)->text(), "/m/new.mp3");
    EXPECT_EQ(w->ListIndex(), 0);
    EXPECT_EQ(player.calls, Plus(LoadCalls("/m/new.mp3"), "Play"));
    EXPECT_EQ(w->lblSongInfo.text(), "New Artist - New Title");
    EXPECT_EQ(announcements, 1);
}

TEST_F(PlayerWindow, OpenCancelledLeavesTheListEmptyAndThePlayingTrackPlaying) {
    Fill({"/m/old.mp3", "/m/zero.mp3"});
    Play(0);
    const Display before = Shown();
    Reset();
    // No answer has been prepared, which the fake dialog treats as Cancel. The list was emptied
    // before the dialog opened, so cancelling doesn't bring it back, yet the track goes on playing
    // with its full display and without a selected entry.
    w->OpenCommand();
    EXPECT_EQ(desk.dialogs.size(), 1u);
    EXPECT_EQ(w->playList.count(), 0);
    EXPECT_EQ(w->ListIndex(), -1);
    EXPECT_EQ(player.calls, Calls{});
    EXPECT_EQ(player.state, MediaPlayer::kPlaying);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(desk.beeps, 0);
    EXPECT_EQ(announcements, 0);
}

// The real dialog, driven as a user would: it asks for one existing MP3 file
// while the list is already empty; a chosen file is played, a cancel leaves
// the list empty.
TEST(OpenDialog, AsksForOneExistingFileWithTheListAlreadyEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString track = dir.filePath("track.mp3");
    QFile file(track);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Zero bytes are enough: the dialog only needs an existing file, and the fake control doesn't
    // decode it. The test looks at whether the path was handed over, not at what was shown.
    file.write(QByteArray(512, '\0'));
    file.close();

    FakeMediaPlayer player;
    QtDesktop desktop([] { return 1; });
    frmMain w(player, desktop, nullptr, dir.path());
    struct Row {
        const char* name;
        QString typed;  // empty: Cancel
        QStringList entries;
    };
    const Row rows[] = {{"chosen", track, {track}}, {"cancelled", {}, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        w.playList.clear();
        w.playList.addItem("/m/old.mp3");
        player.calls.clear();
        int entriesWhileAsked = -1;
        // OpenCommand() doesn't return until the dialog is answered, so the answer has to come
        // from within the dialog's own event loop. This timer fires there every 10 ms until the
        // dialog is visible.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before anything else, since the dialog stays up while it is being answered
            // and another firing would type into it again.
            poll.stop();
            entriesWhileAsked = w.playList.count();
            EXPECT_EQ(dialog->windowTitle(), "Select File To Open");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"MP3 Files (*.mp3)"});
            if (r.typed.isEmpty()) {
                dialog->reject();
                return;
            }
            // This is the object name of the line edit in Qt's own file dialog; a platform's
            // native dialog would not have it. If it is missing, the ASSERT below leaves just this
            // function, and the guard timer closes the dialog.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(r.typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        poll.start(10);
        QTimer guard;  // a dialog nobody answers is a fault, not a hang
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        guard.start(10000);
        w.OpenCommand();
        EXPECT_EQ(entriesWhileAsked, 0) << "-1: no dialog came up";
        QStringList entries;
        for (int i = 0; i < w.playList.count(); ++i) entries << w.playList.item(i)->text();
        EXPECT_EQ(entries, r.entries);
        // The whole call is compared, so the typed path has to arrive unchanged. On Cancel the
        // list of calls must not contain it.
        const bool loaded =
            std::find(player.calls.begin(), player.calls.end(),
                      "SetFileName(" + track.toStdString() + ")") != player.calls.end();
        EXPECT_EQ(loaded, !r.typed.isEmpty());
    }
}

TEST_F(PlayerWindow, OpenWhilePausedResumesThePausedTrack) {
    Fill({"/m/old.mp3"});
    Play(0);
    player.Pause();
    Reset();
    desk.dialogAnswers = {"/m/new.mp3"};
    w->OpenCommand();
    ASSERT_EQ(w->playList.count(), 1);
    EXPECT_EQ(w->playList.item(0)->text(), "/m/new.mp3");
    EXPECT_EQ(w->ListIndex(), 0);
    // The play command looks at the control's state before the selection. The list thus shows the
    // new file as selected while the control, the song line and the sound are still the old
    // track's.
    EXPECT_EQ(player.calls, Calls{"Play"}) << "the new file is not loaded";
    EXPECT_EQ(player.fileName, "/m/old.mp3");
    EXPECT_EQ(w->lblSongInfo.text(), "Old Artist - Old Title");
}

TEST_F(PlayerWindow, DoubleClickOnAnEntryPlaysIt) {
    w->Load();
    Fill({"/m/old.mp3", "/m/new.mp3"});
    player.durationsOnLoad = {125.4};
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();  // lets the list lay out its items
    QListWidgetItem* item = w->playList.item(1);
    // The rectangle is in the coordinates of the list's viewport, so the clicks go to viewport()
    // and not to the list itself, whose origin may be offset by its frame.
    const QPoint at = w->playList.visualItemRect(item).center();
    // A double click as the system delivers it: press, release, double click.
    QTest::mouseClick(w->playList.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->playList.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(w->ListIndex(), 1);
    EXPECT_EQ(player.fileName, "/m/new.mp3");
    EXPECT_EQ(player.state, MediaPlayer::kPlaying);
}

TEST_F(PlayerWindow, ACutID3v1TitleShowsWholeFromTheTagBesideIt) {
    struct Row {
        const char* path;
        std::string songInfo;
        std::vector<std::string> tagFields;  // artist, title, album, year, comment
    };
    // "A Title Far Longer Than Thirty" fills all 30 bytes and begins the longer text, so the
    // longer one is shown. "Band" is not marked as filled and stays, although the other tag says
    // "Band (v2)", and so does the year 2001. In the second file the title is filled but the other
    // tag's title begins differently, so the short one stays.
    const Row rows[] = {
        {"/m/cut.mp3",
         "Band - A Title Far Longer Than Thirty Bytes",
         {"Band", "A Title Far Longer Than Thirty Bytes", "An Album Far Longer Than Thirty Bytes",
          "2001", ""}},
        {"/m/cut other.mp3",
         " - A Title Far Longer Than Thirty",
         {"", "A Title Far Longer Than Thirty", "", "", ""}},
        {"/m/both.mp3", "v1 Artist - v1 Title", {"v1 Artist", "v1 Title", "", "", ""}},
    };
    for (const Row& r : rows) {
        w->playList.clear();
        Fill({r.path});
        Play(0);
        const Display d = Shown();
        EXPECT_EQ(d.songInfo, r.songInfo) << r.path;
        EXPECT_EQ(d.tagFields, r.tagFields) << r.path;
        EXPECT_EQ(d.status, "") << r.path << ": the status is the ID3v1 reader's";
        // The pop-up shows the title by itself, and it must be the same whole title as in the tag
        // window; index 1 is the title, after the artist.
        EXPECT_EQ(w->PopUp()->lblSong->text().toStdString(), r.tagFields[1]) << r.path;
    }
}

// ---------------------------------------------------------------------------
// Frames and minimised windows

TEST_F(PlayerWindow, EachFramedWindowAsksForExactlyTheFrameItHas) {
    w->Load();
    w->ShowCredits();
    w->ShowAddWindow();
    // A pop-up of the test's own, so no track has to be played. It is deleted by hand at the end;
    // should it have ended itself before that, the QPointer is null and the delete does nothing.
    QPointer<frmPopUp> popUp(new frmPopUp(desk));
    struct Row {
        const char* name;
        QWidget& window;
        bool closes, resizes;
    };
    const Row rows[] = {
        {"tag window", w->ID3Tag(), false, false},
        {"Options", w->Options(), false, false},
        {"credits", *w->Credits(), true, false},
        {"add window", *w->AddWindow(), true, false},
        {"pop-up", *popUp, true, true},
    };
    for (const Row& r : rows) {
        const Qt::WindowFlags flags = r.window.windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint) << r.name;
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << r.name << ": no buttons but those named";
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << r.name;
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), r.closes) << r.name;
        // A fixed size is expressed as equal minimum and maximum sizes, so a difference between
        // the two means that the user can resize the window.
        EXPECT_EQ(r.window.minimumSize() != r.window.maximumSize(), r.resizes) << r.name;
    }
    delete popUp.data();

    // flags: functions and decorations; functions: move 4, resize 2, close
    // 32; decorations: border 2, resize handle 4, title 8.
    EXPECT_EQ(MotifHintsFor({}), (MotifHints{3, 4, 2 | 8}));
    // In numbers, the plain window is {3, 4, 10}, one that closes {3, 36, 10}, and one that also
    // resizes {3, 38, 14}. Resizing adds to both functions and decorations, closing to the
    // functions alone.
    EXPECT_EQ(MotifHintsFor({.closes = true}), (MotifHints{3, 4 | 32, 2 | 8}));
    EXPECT_EQ(MotifHintsFor({.closes = true, .resizes = true}),
              (MotifHints{3, 4 | 2 | 32, 2 | 4 | 8}));
}

TEST_F(PlayerWindow, AMinimisedWindowComesBackWhenTheUserAsksForIt) {
    w->Load();
    struct Row {
        const char* name;
        // Called twice for each window, once to open it and once to bring it back. It returns the
        // window because the credits and add windows don't exist until the first call has made
        // them.
        std::function<QWidget*()> open;  // as the user opens it; the window
    };
    const Row rows[] = {
        {"tag window by the song line",
         [this] {
             QTest::mouseDClick(&w->lblSongInfo, Qt::LeftButton);
             return static_cast<QWidget*>(&w->ID3Tag());
         }},
        {"Options by its button",
         [this] {
             QTest::mouseClick(&w->cmdOpt, Qt::LeftButton);
             return static_cast<QWidget*>(&w->Options());
         }},
        {"Options from the menu",
         [this] {
             w->mnuOptions.trigger();
             return static_cast<QWidget*>(&w->Options());
         }},
        {"credits from the menu",
         [this] {
             w->mnuCredits.trigger();
             return static_cast<QWidget*>(w->Credits());
         }},
        {"add window by its button",
         [this] {
             QTest::mouseClick(&w->cmdAdd, Qt::LeftButton);
             return static_cast<QWidget*>(w->AddWindow());
         }},
    };
    for (const Row& r : rows) {
        QWidget* window = r.open();
        ASSERT_NE(window, nullptr) << r.name;
        ASSERT_TRUE(window->isVisible()) << r.name;
        // Stands in for the window manager minimising it. A mere show would leave a minimised
        // window minimised, so the second open() has to undo the state as well.
        window->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(window->isMinimized()) << r.name;
        EXPECT_EQ(r.open(), window) << r.name << ": the same window";
        EXPECT_FALSE(window->isMinimized()) << r.name;
        EXPECT_TRUE(window->isVisible()) << r.name;
    }

    // A minimised pop-up carries on with its course at once.
    Fill({"/m/new.mp3"});
    Play(0);
    frmPopUp* popUp = w->PopUp();
    ASSERT_NE(popUp, nullptr);
    // The state is read straight after it is set, with no event loop in between: the pop-up undoes
    // minimising and maximising while it handles the change itself.
    popUp->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(popUp->isMinimized());
    popUp->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(popUp->windowState(), Qt::WindowNoState);
}

// ---------------------------------------------------------------------------
// Long texts

// The tool tip the control shows when the pointer rests on it, the lines a
// long one is broken into joined; empty for none.
QString ToolTipOf(QWidget& control) {
    // A tip put up before, which a control without one of its own takes down.
    const QString before = "(no tip)";
    // Without a tip put up first, a control that shows none would look the same as one that
    // ignored the event. The known text tells them apart from a tip of the control's own.
    QToolTip::showText(control.mapToGlobal(QPoint(0, 0)), before, &control);
    QHelpEvent help(QEvent::ToolTip, control.rect().center(),
                    control.mapToGlobal(control.rect().center()));
    QCoreApplication::sendEvent(&control, &help);
    // A control without a tip may have taken the old one down already or left it standing for a
    // moment. Both count as no tip: the first gives an empty string here, the second is matched
    // with the known text below.
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    return tip == before ? QString() : QString(tip).remove(QChar::LineSeparator);
}

TEST_F(PlayerWindow, LongTextsAreCutAtTheirEndAndKeptWholeInToolTipAndName) {
    w->Load();
    // The phrase has 18 characters, so nine of them make 162, cut to 150. That is far wider than
    // the labels under test, whatever font the machine uses.
    const QString title150 = QString("A Very Long Title ").repeated(9).left(150);
    const QString shortTitle = "Short";
    QPointer<frmPopUp> popUp(new frmPopUp(desk));
    popUp->show();
    struct Row {
        const char* name;
        Label& label;
        QString text;
        bool cut;
        QString toolTip;  // empty: none
    };
    const QString line = "Some Artist - " + title150;
    // The song line has its tool tip even when the text fits, whereas the pop-up's labels have
    // none even when cut. The last column states this for each row instead of deriving it from
    // whether the text was cut.
    const Row rows[] = {
        {"a long song line", w->lblSongInfo, line, true, line},
        {"a song line that fits", w->lblSongInfo, "Artist - " + shortTitle, false,
         "Artist - " + shortTitle},
        {"a long pop-up title", *popUp->lblSong, title150, true, {}},
        {"a long pop-up artist", *popUp->lblArtist, title150, true, {}},
        {"a pop-up title that fits", *popUp->lblSong, shortTitle, false, {}},
    };
    for (const Row& r : rows) {
        r.label.SetText(r.text);
        const QString shown = r.label.ShownText();
        EXPECT_EQ(r.label.text(), r.text) << r.name << ": the label holds the whole text";
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), r.cut) << r.name << ": " << shown.toStdString();
        if (r.cut) {
            // The last character is the ellipsis; without it, what is shown has to be the start of
            // the real text. The width is then measured with the ellipsis included, since that is
            // what must fit.
            EXPECT_TRUE(r.text.startsWith(shown.chopped(1))) << r.name << ": its beginning shows";
            EXPECT_LE(r.label.fontMetrics().horizontalAdvance(shown),
                      r.label.contentsRect().width())
                << r.name;
        } else {
            EXPECT_EQ(shown, r.text) << r.name;
        }
        EXPECT_EQ(ToolTipOf(r.label), r.toolTip) << r.name;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&r.label);
        EXPECT_EQ(a->text(QAccessible::Name), r.text) << r.name << ": a reader reads it all";
    }

    // A title that looks like markup is shown as it is written.
    const QString markup = "<b>Bold</b> &amp; <i>Tags</i>";
    for (Label* label : {&w->lblSongInfo, popUp->lblSong}) {
        label->SetText(markup);
        // Read as markup, the tags would take no room and the label would ask for less width than
        // the literal text. Asking for at least the width of the written characters shows that
        // they are taken as plain text.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(markup))
            << label->objectName().toStdString();
    }
    delete popUp.data();
}

TEST_F(PlayerWindow, TagBoxesShowTheBeginningOfTheirTextAndTheRestInAToolTip) {
    Fill({"/m/new.mp3"});
    Play(0);
    frmID3Tag& tag = w->ID3Tag();
    tag.Display();
    // 10 characters and 140 more make 150, without a space in the second part, so the tool tip may
    // have to break inside a word. ToolTipOf() joins the lines again before the comparison.
    const QString long150 = QString("Beginning ") + QString(140, 'x');
    struct Row {
        const char* name;
        TextBox& box;
        QString text;
        bool fits;
    };
    const Row rows[] = {
        {"a long title", tag.txtTitle, long150, false},
        {"a long comment", tag.txtComment, long150, false},
        {"a title that fits", tag.txtTitle, "New Title", true},
        {"a mirror that fits", tag.txtBiterate, "320", true},
    };
    for (const Row& r : rows) {
        r.box.setText(r.text);
        // The box scrolls to keep its cursor in view, so a cursor left at the end would show the
        // tail of a long text.
        EXPECT_EQ(r.box.cursorPosition(), 0) << r.name << ": scrolled to its beginning";
        EXPECT_EQ(r.box.TextFits(), r.fits) << r.name;
        EXPECT_EQ(ToolTipOf(r.box), r.fits ? QString() : r.text) << r.name;
    }

    // The play command's own writes show from the beginning too.
    tag.txtTitle.setText("x");
    w->lblSongName.clear();
    Play(0);
    EXPECT_EQ(tag.txtTitle.text(), "New Title");
    EXPECT_EQ(tag.txtTitle.cursorPosition(), 0);

    // What the user types stays where the user typed it.
    tag.activateWindow();
    // Typed keys reach the box with the focus, and a box gets the focus only in the active window,
    // so the test waits for the activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tag));
    tag.txtAlbum.setFocus();
    QTest::keyClick(&tag.txtAlbum, Qt::Key_End);
    QTest::keyClicks(&tag.txtAlbum, " more");
    EXPECT_EQ(tag.txtAlbum.text(), "New Album more");
    // The cursor goes back to 0 for texts set by the program and not for typed ones. Otherwise
    // each key typed at the end would throw the user back to the start, and the letters would come
    // out in the wrong places.
    EXPECT_EQ(tag.txtAlbum.cursorPosition(), tag.txtAlbum.text().size());
}

}  // namespace
}  // namespace vesk
