// A client that sends media-interface calls faster than the player loads
// tracks: the calls wait in a queue and run together, with the outcome they
// would have had one by one but only the last load. Checked against the plain
// way (each call running its command at once) on a second window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "Mpris.h"
#include "frmMain.h"

namespace vesk {
namespace {

enum class Op { Play, Pause, PlayPause, Stop, Next, Previous, Open, Seek };

const char* Name(Op op) {
    static const char* const names[] = {"Play", "Pause",    "PlayPause", "Stop",
                                        "Next", "Previous", "Open",      "Seek"};
    return names[static_cast<int>(op)];
}

TrackFactsReaders TitleFromName() {
    TrackFactsReaders readers;
    readers.readID3Tag = [](const std::string& path) {
        TagInfo tag;
        tag.title = "Title " + path.substr(path.rfind('/') + 1);
        tag.artist = "Artist";
        return tag;
    };
    return readers;
}

// One player window with its media interface, no bus.
struct Player {
    explicit Player(const QString& dir) : w(player, desktop, nullptr, dir, TitleFromName()) {
        player.duration = 100;
    }
    FakeMediaPlayer player;
    FakeDesktop desktop;
    frmMain w;
    Mpris mpris{w, QDBusConnection(QStringLiteral("no bus here"))};

    int Loads() const {
        return static_cast<int>(
            std::count_if(player.calls.begin(), player.calls.end(),
                          [](const std::string& c) { return c.starts_with("SetFileName"); }));
    }
    void Settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mpris.HasQueued(); }, 5000));
    }
};

// What a user and a media widget can tell of where the player stands.
struct Stand {
    QStringList entries;
    int selected;
    std::string file;
    int state;
    QString title, artist, songLine, time;
    bool canSeek;
    int bar;
    double position;
    bool warned;

    bool operator==(const Stand&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stand& s) {
    return out << s.entries.size() << " entries, selected " << s.selected << ", file " << s.file
               << ", state " << s.state << ", title '" << s.title.toStdString() << "' artist '"
               << s.artist.toStdString() << "' line '" << s.songLine.toStdString() << "' time '"
               << s.time.toStdString() << "', seek " << s.canSeek << " bar " << s.bar << " at "
               << s.position << ", warned " << s.warned;
}

Stand StandOf(const Player& p) {
    QStringList entries;
    for (int i = 0; i < p.w.ListCount(); ++i) entries << p.w.playList.item(i)->text();
    return {entries,
            p.w.ListIndex(),
            p.player.fileName,
            p.player.state,
            p.w.lblSongName,
            p.w.lblArtist,
            p.w.lblSongInfo.text(),
            p.w.lblCurrentTime.text(),
            p.w.CanSeek(),
            p.w.scrollPos.value(),
            p.player.position,
            !p.desktop.messages.empty()};
}

class MprisFlood : public ::testing::Test {
protected:
    MprisFlood() {
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(256, '\0'));
        }
    }
    QString File(int i) const {
        return dir.filePath(QString(QChar('a' + (i % 4 + 4) % 4)) + ".mp3");
    }
    void Fill(Player& p, int entries) {
        for (int i = 0; i < entries; ++i) p.w.playList.addItem(File(i));
    }

    // The call through the media interface; it waits in the queue.
    void Send(Player& p, Op op, int arg) {
        switch (op) {
            case Op::Play:
                p.mpris.Play();
                break;
            case Op::Pause:
                p.mpris.Pause();
                break;
            case Op::PlayPause:
                p.mpris.PlayPause();
                break;
            case Op::Stop:
                p.mpris.Stop();
                break;
            case Op::Next:
                p.mpris.Next();
                break;
            case Op::Previous:
                p.mpris.Previous();
                break;
            case Op::Open:
                p.mpris.OpenUri(QUrl::fromLocalFile(File(arg)).toString());
                break;
            case Op::Seek:
                p.mpris.Seek(arg * 1'000'000LL);
                break;
        }
    }
    // The same call as the window's command run at once, the way it was
    // before calls waited: the reference.
    static void Direct(Player& p, Op op, int arg, const QString& file) {
        const bool playing = p.w.PlaybackState() == MediaPlayer::kPlaying;
        const bool stopped = !playing && p.w.PlaybackState() != MediaPlayer::kPaused;
        switch (op) {
            case Op::Play:
                if (!playing) p.w.PlayCommand();
                break;
            case Op::Pause:
                if (playing) p.w.PauseCommand();
                break;
            case Op::PlayPause:
                if (stopped)
                    p.w.PlayCommand();
                else
                    p.w.PauseCommand();
                break;
            case Op::Stop:
                p.w.StopCommand();
                break;
            case Op::Next:
                p.w.NextCommand();
                break;
            case Op::Previous:
                p.w.PreviousCommand();
                break;
            case Op::Open:
                p.w.AddAndPlay({QFile::encodeName(file).toStdString()});
                break;
            case Op::Seek:
                if (p.w.CanSeek()) p.w.SeekTo(p.w.Position() + arg);
                break;
        }
    }

    QTemporaryDir dir;
};

TEST_F(MprisFlood, ABurstOfCallsEndsWhereTheCallsOneByOneWouldAndLoadsAtMostOnce) {
    struct Call {
        Op op;
        int arg = 0;
    };
    struct Row {
        std::string name;
        int entries, selected;
        std::vector<Call> before;  // run one by one first, to reach a state
        std::vector<Call> burst;
    };
    std::vector<Row> rows = {
        {"next while paused resumes, the next one loads",
         3,
         0,
         {{Op::Play}, {Op::Pause}},
         {{Op::Next}, {Op::Next}}},
        {"paused, resumed, then loaded",
         3,
         0,
         {{Op::Play}, {Op::Pause}},
         {{Op::PlayPause}, {Op::Next}, {Op::Next}}},
        {"a stop before the last load",
         3,
         1,
         {{Op::Play}},
         {{Op::Next}, {Op::Stop}, {Op::Seek, 5}, {Op::PlayPause}, {Op::Seek, 7}}},
        {"loaded, then stopped", 3, 0, {{Op::Play}}, {{Op::Next}, {Op::Stop}}},
        {"seeks after the load add up within the track",
         2,
         0,
         {{Op::Play}},
         {{Op::Seek, 30}, {Op::Next}, {Op::Seek, 60}, {Op::Seek, 60}, {Op::Seek, -10}}},
        {"previous on an empty list warns", 0, -1, {}, {{Op::Previous}, {Op::Open, 2}}},
        {"nothing selected: the play command warns, then opened",
         2,
         -1,
         {},
         {{Op::Pause}, {Op::PlayPause}, {Op::Play}, {Op::Open, 1}, {Op::Previous}}},
    };
    // And bursts of every call from every state, as a client might send them.
    std::mt19937 random(17);
    for (int n = 0; n < 300; ++n) {
        Row row{"random " + std::to_string(n), int(random() % 4), int(random() % 5) - 1, {}, {}};
        if (row.selected >= row.entries) row.selected = -1;
        for (int i = int(random() % 4); i > 0; --i)
            row.before.push_back({Op(random() % 8), int(random() % 9) - 3});
        for (int i = 1 + int(random() % 12); i > 0; --i)
            row.burst.push_back({Op(random() % 8), int(random() % 9) - 3});
        rows.push_back(row);
    }

    for (const Row& row : rows) {
        std::string calls;
        for (const Call& c : row.burst) calls += std::string(Name(c.op)) + " ";
        SCOPED_TRACE(row.name + ": " + calls);
        Player queued(dir.path()), reference(dir.path());
        for (Player* p : {&queued, &reference}) {
            Fill(*p, row.entries);
            p->w.SetListIndex(row.selected);
            for (const Call& c : row.before) Direct(*p, c.op, c.arg, File(c.arg));
            p->player.calls.clear();
            p->desktop.messages.clear();
        }
        for (const Call& c : row.burst) Direct(reference, c.op, c.arg, File(c.arg));
        for (const Call& c : row.burst) Send(queued, c.op, c.arg);  // the loop is busy meanwhile
        queued.Settle();

        Stand got = StandOf(queued), want = StandOf(reference);
        // Each warning clears the time where a Stop writes 00:00; only the
        // first warning of a burst is shown, the rest of them coalesce.
        if (want.warned) got.time = want.time = {};
        EXPECT_EQ(got, want);
        EXPECT_LE(queued.Loads(), 1);
        EXPECT_LE(queued.desktop.messages.size(), 1u) << "one warning for the burst";
    }
}

TEST_F(MprisFlood, AThousandCallsWhileTheLoopIsBusyRunAsOne) {
    Player p(dir.path());
    Fill(p, 3);
    p.w.SetListIndex(0);
    p.w.PlayCommand();
    p.player.calls.clear();
    const int beeps = p.desktop.beeps;

    for (int i = 0; i < 1000; ++i) p.mpris.Next();
    p.Settle();
    EXPECT_EQ(p.Loads(), 1);
    EXPECT_EQ(p.w.ListIndex(), 1000 % 3);
    EXPECT_EQ(p.player.fileName, File(1000 % 3).toStdString());
    EXPECT_EQ(p.mpris.PlaybackStatus(), "Playing");
    EXPECT_EQ(p.desktop.beeps, beeps + 1) << "the play command ran once";

    p.player.calls.clear();
    for (int i = 0; i < 1001; ++i) p.mpris.PlayPause();
    p.Settle();
    EXPECT_EQ(p.mpris.PlaybackStatus(), "Paused") << "an odd count toggles";
    EXPECT_EQ(p.player.calls, std::vector<std::string>{"Pause"});

    p.player.calls.clear();
    for (int i = 0; i < 1000; ++i) p.mpris.OpenUri(QUrl::fromLocalFile(File(i % 4)).toString());
    p.Settle();
    EXPECT_EQ(p.w.ListCount(), 1003) << "every file is added";
    EXPECT_EQ(p.w.ListIndex(), 1002);
    EXPECT_EQ(p.Loads(), 1);
    EXPECT_EQ(p.player.fileName, File(999 % 4).toStdString());
    EXPECT_EQ(p.mpris.PlaybackStatus(), "Playing");
}

// With nothing selected the play command warns in a box; calls that come
// while it is up (its own event loop runs them) add no second box.
TEST_F(MprisFlood, CallsThatComeWhileTheWarningIsUpWaitAndWarnNoMore) {
    Player p(dir.path());
    Fill(p, 2);
    p.desktop.onMessage = [&](const FakeDesktop::Message&) {
        for (int i = 0; i < 100; ++i) p.mpris.Play();
        p.mpris.Next();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    p.mpris.PlayPause();
    p.Settle();
    EXPECT_EQ(p.desktop.messages.size(), 1u);
    EXPECT_EQ(p.w.ListIndex(), 0) << "the Next sent during the box ran after it";
    EXPECT_EQ(p.mpris.PlaybackStatus(), "Playing");
    EXPECT_EQ(p.Loads(), 1);
}

// Calls pile up only while the player is held (here: a warning left open);
// beyond the bound they are refused, and the rest still run once it is closed.
TEST_F(MprisFlood, WhatWaitsIsBounded) {
    Player p(dir.path());
    const QString uri = QUrl::fromLocalFile(File(2)).toString();
    p.desktop.onMessage = [&](const FakeDesktop::Message&) {
        for (std::size_t i = 0; i < Mpris::kMostQueued + 100; ++i) p.mpris.OpenUri(uri);
    };
    p.mpris.Play();  // nothing in the playlist: the warning
    p.Settle();
    EXPECT_EQ(p.w.ListCount(), int(Mpris::kMostQueued));
    EXPECT_EQ(p.w.ListIndex(), int(Mpris::kMostQueued) - 1);
    EXPECT_EQ(p.Loads(), 1);
}

}  // namespace
}  // namespace vesk
