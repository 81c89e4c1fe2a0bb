// The bad-media corpus through the player window over the real engine process,
// in-process (offscreen): each entry by the play command, by auto-advance from a
// good track, and by the media interface's OpenUri; and a file the engine dies on
// (a decoder's abort), which the window takes for a file that cannot be played,
// on a new engine. No crash, no sanitizer report, no course that holds the
// window, and a good file plays afterwards. The figures printed are the longest
// the window's event loop stood still on each route, and how long the longest
// course took to its end.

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

#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "Media.h"
#include "MediaTestSupport.h"
#include "Mpris.h"
#include "frmMain.h"

namespace vesk {
namespace {

using mediatest::WaitUntil;

// The engine answers in its own time and the window never waits for it; what
// this guards against is a window that stands still (a call that blocks on the
// engine). The bound is far above anything the window does between two turns of
// its loop, so that a loaded machine under the sanitizers never trips it; the
// printed figures are what to read for how long the window really stood still.
constexpr qint64 kLongestHoldMs = 10000;
// A course ends within the engine's time limits (a hung one is replaced within
// 3 s, a new one has 15 s to start), with room to spare.
constexpr int kLongestCourseMs = 30000;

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

// For each route, by entry: the longest the event loop stood still, and how long
// the course took.
struct Holds {
    struct Course {
        qint64 heldMs, tookMs;
        std::string entry;
    };
    std::map<std::string, std::vector<Course>> byRoute;

    void Print() const {
        for (const auto& [route, courses] : byRoute) {
            const auto longest = [&](qint64 Course::*ms) {
                return *std::max_element(
                    courses.begin(), courses.end(),
                    [&](const Course& a, const Course& b) { return a.*ms < b.*ms; });
            };
            const Course held = longest(&Course::heldMs), took = longest(&Course::tookMs);
            std::printf(
                "%-13s stood still at most %4lld ms (%s), longest course %5lld ms (%s), "
                "%zu entries\n",
                route.c_str(), static_cast<long long>(held.heldMs),
                testing::PrintToString(held.entry).c_str(), static_cast<long long>(took.tookMs),
                testing::PrintToString(took.entry).c_str(), courses.size());
        }
    }
};

class PlayerCorpus : public testing::Test {
protected:
    testmedia::TempDir dir;
    testmedia::BadMedia corpus = testmedia::MakeBadMedia(dir.File("corpus"));
    EngineMediaPlayer player{mediatest::kRealTimeSink};
    FakeDesktop desk;
    frmMain w{player, desk};
    Mpris mpris{w, QDBusConnection(QStringLiteral("no bus here"))};
    Holds holds;

    void ListOnly(const std::vector<std::string>& paths) {
        w.playList.clear();
        w.AddToPlaylist(paths);
    }

    // Runs `step` as the window's event would, then the event loop until the
    // course it started is over (`over`, and the engine has answered every
    // command), noting the longest the loop stood still meanwhile. A step that
    // starts nothing (an OpenUri refused) returns false.
    void Run(const std::string& route, const std::string& entry, const std::function<bool()>& step,
             const std::function<bool()>& over) {
        LoopProbe probe;
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        const bool started = step();
        const bool ended = !started || WaitUntil([&] { return over() && player.Unanswered() == 0; },
                                                 kLongestCourseMs);
        const qint64 took = clock.elapsed();
        const qint64 held = probe.Stop();
        holds.byRoute[route].push_back({held, took, entry});
        EXPECT_TRUE(ended) << route << " never came to its end";
        EXPECT_LT(held, kLongestHoldMs) << route << " held the window";
    }

    // A command's course (the play command, an OpenUri) is over when the window
    // has said that the playback changed: it plays, or shows why it does not.
    void RunCommand(const std::string& route, const std::string& entry,
                    const std::function<bool()>& step) {
        int changes = 0;
        const auto counting =
            QObject::connect(&w, &frmMain::playbackStateChanged, [&] { ++changes; });
        Run(route, entry, step, [&] { return changes > 0; });
        QObject::disconnect(counting);
    }

    void Stop() {
        w.StopCommand();
        EXPECT_TRUE(WaitUntil([&] { return player.Unanswered() == 0; }, kLongestCourseMs));
    }

    // The good file plays through the play command.
    void ExpectGoodFilePlays() {
        ListOnly({corpus.good});
        w.SetListIndex(0);
        RunCommand("good file", "good", [&] {
            w.PlayCommand();
            return true;
        });
        EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
        EXPECT_EQ(w.lblDurationTime.text(), "00:01");
        Stop();
    }

    // From the good track's end to the next entry, as the end-of-track rule (or the
    // engine's gapless hand-over) goes: the good track sought to its end, then the
    // window's own ticks until the selection has moved on.
    void AdvanceFromGoodTrack(const std::string& entry) {
        ListOnly({corpus.good, entry});
        w.SetListIndex(0);
        RunCommand("good file", "good", [&] {
            w.PlayCommand();
            return true;
        });
        ASSERT_EQ(player.GetState(), MediaPlayer::kPlaying);
        Run(
            "auto-advance", NameOf(entry),
            [&] {
                w.SeekTo(player.GetDuration());
                return true;
            },
            [&] { return w.ListIndex() != 0; });
        EXPECT_NE(w.ListIndex(), 0) << "the end-of-track rule never moved on";
        Stop();
    }
};

TEST_F(PlayerCorpus, EveryEntryByEveryRoute) {
    for (const std::string& entry : corpus.entries) {
        SCOPED_TRACE(testing::PrintToString(entry));
        const std::string name = NameOf(entry);

        ListOnly({entry});
        w.SetListIndex(0);
        RunCommand("play command", name, [&] {
            w.PlayCommand();
            return true;
        });
        Stop();

        AdvanceFromGoodTrack(entry);

        ListOnly({});
        const QString uri = QUrl::fromLocalFile(QFile::decodeName(entry.c_str())).toString();
        RunCommand("OpenUri", name, [&] { return mpris.OpenUri(uri); });
        Stop();

        ExpectGoodFilePlays();
    }
    holds.Print();
}

// A file the engine dies on is one that cannot be played, by every route: the
// window says so and goes on over a new engine; the good file plays after it.
TEST_F(PlayerCorpus, FileTheEngineDiesOn) {
    const std::string fatal = testmedia::MakeEngineAbortMp3(dir.Path(), "abort.mp3");
    const pid_t first = player.EnginePid();
    ListOnly({fatal});
    w.SetListIndex(0);
    RunCommand("play command", "abort", [&] {
        w.PlayCommand();
        return true;
    });
    EXPECT_EQ(w.lblSongInfo.text(), frmMain::kStatusCannotPlay);
    EXPECT_NE(player.GetState(), MediaPlayer::kPlaying);
    EXPECT_NE(player.EnginePid(), first) << "the engine it died in was not replaced";
    Stop();
    ExpectGoodFilePlays();

    AdvanceFromGoodTrack(fatal);
    EXPECT_EQ(w.ListIndex(), 1);
    ExpectGoodFilePlays();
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
        RunCommand("good file", "victim", [&] {
            w.PlayCommand();
            return true;
        });
        QTest::qWait(300);
        c.spoil(victim);
        Run(
            "changed", c.name, [] { return true; }, [&] { return w.ListIndex() == 1; });
        EXPECT_EQ(w.ListIndex(), 1) << "the track never ended";
        Stop();
        ExpectGoodFilePlays();
    }
}

}  // namespace
}  // namespace vesk
