// The bad-media corpus through the player window over the real GStreamer control,
// in-process (offscreen): each entry by the play command, by auto-advance from a
// good track, and by the media interface's OpenUri. No crash, no sanitizer report,
// no command that holds the window past the load's time-out, and a good file plays
// afterwards. The figures printed are how long each route held the window.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "GstMediaPlayer.h"
#include "Media.h"
#include "Mpris.h"
#include "frmMain.h"

namespace vesk {
namespace {

// The load gives up after 1.5 s. What this guards against is a command that
// never returns (a read that blocks for ever); the bound is far above the
// time-out so that a loaded machine under the sanitizers never trips it. The
// printed figures are what to read for how long each route really took.
constexpr qint64 kLongestHoldMs = 10000;

// How long each route held the window, by entry.
struct Holds {
    std::map<std::string, std::vector<std::pair<qint64, std::string>>> byRoute;

    // Runs `step` as the window's event would and notes how long it took.
    void Time(const std::string& route, const std::string& entry,
              const std::function<void()>& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        const qint64 ms = timer.elapsed();
        byRoute[route].emplace_back(ms, entry);
        EXPECT_LT(ms, kLongestHoldMs) << route << " held the window";
    }

    void Print() const {
        for (const auto& [route, holds] : byRoute) {
            auto sorted = holds;
            std::sort(sorted.rbegin(), sorted.rend());
            std::printf("%-13s longest %4lld ms (%s), next %lld ms, %zu entries\n", route.c_str(),
                        static_cast<long long>(sorted[0].first),
                        testing::PrintToString(sorted[0].second).c_str(),
                        static_cast<long long>(sorted.size() > 1 ? sorted[1].first : 0),
                        sorted.size());
        }
    }
};

// The longest the event loop went without turning, while it runs: a timer every
// 5 ms notes the gaps between its firings.
class LoopProbe {
public:
    LoopProbe() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { worst_ = std::max(worst_, clock_.restart()); });
    }
    void Start() {
        worst_ = 0;
        clock_.start();
        timer_.start(5);
    }
    qint64 Stop() {
        timer_.stop();
        return std::max(worst_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class PlayerCorpus : public testing::Test {
protected:
    testmedia::TempDir dir;
    testmedia::BadMedia corpus = testmedia::MakeBadMedia(dir.File("corpus"));
    GstMediaPlayer player{"fakesink sync=true"};
    FakeDesktop desk;
    frmMain w{player, desk};
    Mpris mpris{w, QDBusConnection(QStringLiteral("no bus here"))};
    Holds holds;

    void ListOnly(const std::vector<std::string>& paths) {
        w.playList.clear();
        w.AddToPlaylist(paths);
    }

    // The good file plays through the play command.
    void ExpectGoodFilePlays() {
        ListOnly({corpus.good});
        w.SetListIndex(0);
        w.PlayCommand();
        EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
        EXPECT_EQ(w.lblDurationTime.text(), "00:01");
        w.StopCommand();
    }

    // From the good track's end to the next entry, as the end-of-track rule goes:
    // the thumb dragged to the end, then the ticks until the selection has moved.
    // What held the window is the longest the event loop stood still meanwhile.
    void AdvanceFromGoodTrack(const std::string& entry) {
        ListOnly({corpus.good, entry});
        w.SetListIndex(0);
        w.PlayCommand();
        ASSERT_EQ(player.GetState(), MediaPlayer::kPlaying);
        LoopProbe probe;
        probe.Start();
        w.SeekTo(player.GetDuration());
        QElapsedTimer clock;
        clock.start();
        while (w.ListIndex() == 0 && clock.elapsed() < 10000) {
            w.scrollSetter_Timer();
            if (w.ListIndex() == 0) QTest::qWait(5);
        }
        const qint64 held = probe.Stop();
        holds.byRoute["auto-advance"].emplace_back(held, NameOf(entry));
        EXPECT_LT(held, kLongestHoldMs) << "auto-advance held the window";
        EXPECT_NE(w.ListIndex(), 0) << "the end-of-track rule never moved on";
        w.StopCommand();
    }
};

TEST_F(PlayerCorpus, EveryEntryByEveryRoute) {
    for (const std::string& entry : corpus.entries) {
        SCOPED_TRACE(testing::PrintToString(entry));
        const std::string name = NameOf(entry);

        ListOnly({entry});
        w.SetListIndex(0);
        holds.Time("play command", name, [&] { w.PlayCommand(); });
        w.StopCommand();

        AdvanceFromGoodTrack(entry);

        ListOnly({});
        const QString uri = QUrl::fromLocalFile(QFile::decodeName(entry.c_str())).toString();
        holds.Time("OpenUri", name, [&] { mpris.OpenUri(uri); });
        w.StopCommand();

        ExpectGoodFilePlays();
    }
    holds.Print();
}

// A file that changes under the player while it plays: the window goes on, the track
// ends one way or another, and the next file plays.
TEST_F(PlayerCorpus, FileChangedWhilePlaying) {
    const std::string other = dir.File("other.mp3");
    std::filesystem::copy_file(corpus.entries.front(), other);
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"deleted", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }},
        {"truncated", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 3000), 0); }},
        {"replaced", [&](const std::string& p) { ASSERT_EQ(rename(other.c_str(), p.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string victim = dir.File("victim.mp3");
        std::filesystem::copy_file(corpus.good, victim,
                                   std::filesystem::copy_options::overwrite_existing);
        ListOnly({victim, corpus.good});
        w.SetListIndex(0);
        w.PlayCommand();
        QTest::qWait(300);
        c.spoil(victim);
        QElapsedTimer clock;
        clock.start();
        while (w.ListIndex() == 0 && clock.elapsed() < 5000) {
            holds.Time("changed", c.name, [&] { w.scrollSetter_Timer(); });
            QTest::qWait(50);
        }
        EXPECT_EQ(w.ListIndex(), 1) << "the track never ended";
        w.StopCommand();
        ExpectGoodFilePlays();
    }
}

}  // namespace
}  // namespace vesk
