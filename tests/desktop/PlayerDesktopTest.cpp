#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "FakeTrayIcon.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"

namespace vesk {
namespace {

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The player window with fakes all round; the temporary folder stands for the
// executable's folder, where settings.ini lives.
class PlayerDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.isValid()); }

    // A window of its own per call; the previous one goes first, as it holds
    // on to the tray.
    frmMain& Window(TrayIcon* withTray) {
        window.reset();
        window = std::make_unique<frmMain>(player, desktop, withTray, settings.path());
        return *window;
    }
    frmMain& Loaded() {
        frmMain& w = Window(&tray);
        w.Load();
        return w;
    }
    QSize FixedSize() const { return QSize(window->Px(6610), window->Px(4845)); }
    bool Normal() const {
        return (window->windowState() &
                (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
    }
    void Minimise() { window->setWindowState(window->windowState() | Qt::WindowMinimized); }
    void CloseMenu() {
        window->mnuMain.close();
        EXPECT_FALSE(window->mnuMain.isVisible());
    }
    // Runs the pop-up's course to its end, tick by tick.
    void RunCourseOut(QPointer<frmPopUp> popUp) {
        for (int i = 0; popUp && popUp->tmrPopUp.isActive() && i < 1000; ++i)
            popUp->tmrPopUp_Timer();
        FlushDeletes();
    }

    QTemporaryDir settings;
    FakeMediaPlayer player;
    FakeDesktop desktop;
    FakeTrayIcon tray;
    std::unique_ptr<frmMain> window;
};

// The icon is added once the window is up and painted. The window is at its
// place already when it is shown: some window managers take a window's place
// only when it is mapped.
TEST_F(PlayerDesktop, StartUpShowsTheWindowAtItsPlaceThenAddsTheIcon) {
    frmMain& w = Window(&tray);
    bool visibleAtAdd = false;
    QPoint placeAtAdd;
    QMenu* menuAtAdd = nullptr;
    tray.onShow = [&] {
        visibleAtAdd = w.isVisible();
        placeAtAdd = w.pos();
        menuAtAdd = tray.menu;
    };
    w.Load();
    EXPECT_EQ(tray.calls, std::vector<std::string>{"Show(Vesk)"});
    EXPECT_TRUE(visibleAtAdd);
    EXPECT_EQ(w.pos(), QPoint(w.Px(4375), w.Px(1335)));
    EXPECT_EQ(placeAtAdd, w.pos());
    EXPECT_EQ(tray.tip, "Vesk");
    EXPECT_FALSE(tray.icon.isNull());
    EXPECT_EQ(menuAtAdd, &w.mnuMain) << "for hosts that draw the icon's menu themselves";
}

// What each icon event does to a hidden player: restore, or the menu with
// the player left hidden, or nothing.
TEST_F(PlayerDesktop, IconEventsOnAHiddenWindow) {
    struct Row {
        TrayIcon::Event event;
        bool shown;
        bool menu;
    };
    const Row rows[] = {
        {TrayIcon::Event::Trigger, true, false}, {TrayIcon::Event::DoubleClick, true, false},
        {TrayIcon::Event::Context, false, true}, {TrayIcon::Event::MiddleClick, false, false},
        {TrayIcon::Event::Other, false, false},
    };
    for (const Row& row : rows) {
        window.reset();
        tray = FakeTrayIcon();
        frmMain& w = Loaded();
        Minimise();
        ASSERT_TRUE(w.isHidden());
        tray.Raise(row.event);
        const int event = static_cast<int>(row.event);
        EXPECT_EQ(w.isVisible(), row.shown) << event;
        EXPECT_EQ(w.mnuMain.isVisible(), row.menu) << event;
        if (row.shown) {
            EXPECT_TRUE(Normal()) << event;
            EXPECT_EQ(w.size(), FixedSize()) << event;
        }
        CloseMenu();
        EXPECT_TRUE(tray.shown) << event;
    }
}

// Minimised means hidden, with the icon still there; the menu opened from the
// icon still works, and its Restore brings the window back.
TEST_F(PlayerDesktop, MinimisedWindowIsHiddenAndTheMenuRestoresIt) {
    frmMain& w = Loaded();
    const QPoint place = w.pos();
    Minimise();
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(tray.shown);

    tray.Raise(TrayIcon::Event::Context);
    ASSERT_TRUE(w.mnuMain.isVisible());
    w.mnuRestore.trigger();
    CloseMenu();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Normal());
    EXPECT_EQ(w.size(), FixedSize());
    EXPECT_EQ(w.pos(), place);
}

// Restoring a window that is already up changes nothing but its place in the
// stacking order.
TEST_F(PlayerDesktop, RestoringAVisibleWindowKeepsIt) {
    frmMain& w = Loaded();
    const QRect before = w.geometry();
    w.Restore();
    tray.Raise(TrayIcon::Event::DoubleClick);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Normal());
    EXPECT_EQ(w.geometry(), before);
}

TEST_F(PlayerDesktop, MaximisedGoesBackToTheFixedSize) {
    frmMain& w = Loaded();
    w.setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(Normal());
    EXPECT_EQ(w.size(), FixedSize());
    EXPECT_TRUE(w.isVisible());
}

// Without an icon nothing could bring a hidden window back: it minimises as
// any window does and keeps its taskbar entry.
TEST_F(PlayerDesktop, WithoutAnIconMinimisingDoesNotHide) {
    enum Case { kNoTray, kNoArea, kRefused };
    for (Case c : {kNoTray, kNoArea, kRefused}) {
        window.reset();
        tray = FakeTrayIcon();
        tray.available = c != kNoArea;
        tray.refuses = c == kRefused;
        frmMain& w = Window(c == kNoTray ? nullptr : &tray);
        w.Load();
        Minimise();
        EXPECT_TRUE(w.isVisible()) << c;
        EXPECT_FALSE(w.SkipsTaskbar()) << c;
        w.Restore();
        EXPECT_TRUE(Normal()) << c;
    }
    window.reset();
    tray = FakeTrayIcon();
    EXPECT_TRUE(Loaded().SkipsTaskbar());
}

TEST_F(PlayerDesktop, EndOfTheWindowRemovesTheIcon) {
    Loaded();
    window.reset();
    EXPECT_FALSE(tray.shown);
    EXPECT_EQ(tray.calls.back(), "Remove");
    EXPECT_FALSE(tray.handler);
}

// The Options window: one per run, shown by the button and the menu entry,
// created hidden by the first announcement.
TEST_F(PlayerDesktop, OptionsWindowIsCreatedOnceAndShown) {
    frmMain& w = Loaded();
    w.lblSongName = "Song";
    w.AnnounceTrack();
    frmOptions* options = &w.Options();
    EXPECT_TRUE(options->isHidden());
    EXPECT_EQ(options->SettingsFile(), settings.path() + "/settings.ini");

    w.cmdOpt.click();
    EXPECT_EQ(&w.Options(), options);
    EXPECT_TRUE(options->isVisible());
    options->chkPopUp->click();
    options->cmdHide->click();
    w.mnuOptions.trigger();
    EXPECT_EQ(&w.Options(), options);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->PopUpState(), 0);
    EXPECT_FALSE(QFile::exists(options->SettingsFile()));
}

// The announcement: the labels into the pop-up, shown only when the box is
// checked, its course run out unseen otherwise.
TEST_F(PlayerDesktop, AnnouncementShowsThePopUpOnlyWhenChecked) {
    struct Row {
        Qt::CheckState box;
        bool shown;
    };
    for (Row row :
         {Row{Qt::Checked, true}, Row{Qt::Unchecked, false}, Row{Qt::PartiallyChecked, false}}) {
        frmMain& w = Loaded();
        w.Options().chkPopUp->setCheckState(row.box);
        w.lblSongName = "Song";
        w.lblArtist = "Artist";
        w.AnnounceTrack();
        QPointer<frmPopUp> popUp = w.PopUp();
        ASSERT_TRUE(popUp) << row.box;
        EXPECT_EQ(popUp->lblSong->text(), "Song");
        EXPECT_EQ(popUp->lblArtist->text(), "Artist");
        EXPECT_EQ(popUp->isVisible(), row.shown) << row.box;
        EXPECT_NEAR(popUp->Top(), desktop.screenTwips.height() + 10, desktop.twipsPerPixel);
        RunCourseOut(popUp);
        EXPECT_TRUE(popUp.isNull()) << row.box;
        EXPECT_EQ(w.PopUp(), nullptr);
    }
}

// A pop-up on its course is reused: new lines at once, its course goes on
// from where it is, and a hidden one is shown where it has got to.
TEST_F(PlayerDesktop, AnnouncementReusesAPopUpOnItsCourse) {
    frmMain& w = Loaded();
    w.Options().chkPopUp->setCheckState(Qt::Unchecked);
    w.lblSongName = "First";
    w.AnnounceTrack();
    QPointer<frmPopUp> popUp = w.PopUp();
    for (int i = 0; i < 10; ++i) popUp->tmrPopUp_Timer();
    const int top = popUp->Top();
    ASSERT_FALSE(popUp->isVisible());

    w.Options().chkPopUp->setCheckState(Qt::Checked);
    w.lblSongName = "Second";
    w.lblArtist = "Someone";
    w.AnnounceTrack();
    EXPECT_EQ(w.PopUp(), popUp.data());
    EXPECT_TRUE(popUp->isVisible());
    EXPECT_EQ(popUp->Top(), top);
    EXPECT_TRUE(popUp->Rising());
    EXPECT_EQ(popUp->tmrPopUp.interval(), popUp->StepMs());
    EXPECT_EQ(popUp->lblSong->text(), "Second");
    EXPECT_EQ(popUp->lblArtist->text(), "Someone");
}

// Closed by the user, it is gone at once; the next announcement starts afresh.
TEST_F(PlayerDesktop, ClosedPopUpIsCreatedAfresh) {
    frmMain& w = Loaded();
    w.AnnounceTrack();
    QPointer<frmPopUp> first = w.PopUp();
    for (int i = 0; i < 10; ++i) first->tmrPopUp_Timer();
    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(w.PopUp(), nullptr);

    // Before the event loop has deleted the closed one.
    w.AnnounceTrack();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(w.PopUp(), nullptr);
    EXPECT_TRUE(w.PopUp()->isVisible());
    EXPECT_NEAR(w.PopUp()->Top(), desktop.screenTwips.height() + 10, desktop.twipsPerPixel);
    EXPECT_TRUE(w.PopUp()->Rising());
    EXPECT_EQ(w.PopUp()->tmrPopUp.interval(), 500);

    // Closed and left to the event loop, it is deleted.
    QPointer<frmPopUp> second = w.PopUp();
    second->close();
    FlushDeletes();
    EXPECT_TRUE(second.isNull());
}

// A file that MP3 readers accept: a frame header and an ID3v1 tag.
QByteArray TaggedMp3(const QByteArray& title, const QByteArray& artist) {
    QByteArray bytes("\xFF\xFB\x90\x64", 4);
    bytes.append(1000, '\0');
    QByteArray tag("TAG");
    tag.append(title.leftJustified(30, '\0', true));
    tag.append(artist.leftJustified(30, '\0', true));
    tag.append(QByteArray(30 + 4 + 30, '\0'));
    tag.append('\xFF');
    bytes.append(tag);
    return bytes;
}

// The play command announces on its paths that end playing (and on the one
// without a selection, with empty lines), and not when it ends early.
TEST_F(PlayerDesktop, PlayCommandAnnouncesOnItsPaths) {
    const QString song = settings.path() + "/song.mp3";
    QFile file(song);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TaggedMp3("Title", "Artist"));
    file.close();

    frmMain& w = Loaded();
    w.playList.addItem(song);
    w.SetListIndex(0);
    w.PlayCommand();
    ASSERT_NE(w.PopUp(), nullptr);
    EXPECT_TRUE(w.PopUp()->isVisible());
    EXPECT_EQ(w.PopUp()->lblSong->text(), "Title");
    EXPECT_EQ(w.PopUp()->lblArtist->text(), "Artist");

    // A missing file ends the command early: the pop-up keeps its lines.
    w.playList.addItem(settings.path() + "/missing.mp3");
    w.SetListIndex(1);
    w.PlayCommand();
    EXPECT_EQ(w.PopUp()->lblSong->text(), "Title");
    RunCourseOut(w.PopUp());
    ASSERT_EQ(w.PopUp(), nullptr);
    w.PlayCommand();
    EXPECT_EQ(w.PopUp(), nullptr);

    // No selection: after the warning, a pop-up with both lines empty.
    w.SetListIndex(-1);
    w.PlayCommand();
    EXPECT_EQ(desktop.messages.back().text, "Select A File From The Playlist To Play");
    ASSERT_NE(w.PopUp(), nullptr);
    EXPECT_TRUE(w.PopUp()->isVisible());
    EXPECT_EQ(w.PopUp()->lblSong->text(), "");
    EXPECT_EQ(w.PopUp()->lblArtist->text(), "");
}

// Exit takes the icon away before the program stops.
TEST_F(PlayerDesktop, ExitRemovesTheIconFirst) {
    frmMain& w = Loaded();
    w.ExitCommand();
    EXPECT_FALSE(tray.shown);
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"Show(Vesk)", "Remove"}));
}

}  // namespace
}  // namespace vesk
