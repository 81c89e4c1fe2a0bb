// The media player control over the real engine process (vesk-engine): it plays as
// the in-process control does, and whatever happens to the engine (a file it aborts
// on, SIGKILL, a hang) costs the player nothing but that file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Confinement.h"
#include "EngineMediaPlayer.h"
#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"

namespace vesk {
namespace {

using mediatest::kRealTimeSink;
using mediatest::Tones;
using mediatest::WaitUntil;

constexpr int kStopped = MediaPlayer::kStopped;
constexpr int kPlaying = MediaPlayer::kPlaying;
constexpr int kNothingOpen = MediaPlayer::kNothingOpen;

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The window's course at an end, as the player runs it: stop, and load and play
// the next file of the list, passing over what cannot be opened; the list's next
// entry is named to the control after every load, and after every change to the
// next file.
struct Playlist {
    Playlist(EngineMediaPlayer& p, std::vector<std::string> f) : player(p), files(std::move(f)) {}
    EngineMediaPlayer& player;
    std::vector<std::string> files;
    std::size_t at = 0;
    std::vector<std::size_t> ended;  // the entry that played, at each end or change
    std::vector<int> endStates;
    int changes = 0;

    void Start() {
        player.OnEndOfStream([this] {
            ended.push_back(at);
            endStates.push_back(player.GetState());
            player.Stop();
            PlayFrom(at + 1);
        });
        player.OnNextTrack([this] {
            ended.push_back(at++);
            ++changes;
            NameNext();
        });
        PlayFrom(0);
    }
    void PlayFrom(std::size_t i) {
        for (; i < files.size(); ++i) {
            at = i;
            try {
                player.SetFileName(files[i]);
                player.Play();
            } catch (const MediaPlayerError&) {
                continue;  // passed over
            }
            NameNext();
            return;
        }
        at = files.size();
    }
    void NameNext() {
        player.SetNextFileName(at + 1 < files.size() ? files[at + 1] : std::string());
    }
    bool Done() const { return at >= files.size() && player.GetState() != kPlaying; }
};

TEST(EngineMediaPlayer, PlaysLikeTheControlItRuns) {
    EngineMediaPlayer player(kRealTimeSink);
    EXPECT_EQ(player.GetState(), kNothingOpen);
    EXPECT_TRUE(Alive(player.EnginePid())) << "started before the first file";
    player.SetFileName(Tones().xing);
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_NEAR(player.GetDuration(), mediatest::kToneSeconds, 0.05);
    EXPECT_EQ(player.GetFileName(), Tones().xing);
    int ends = 0;
    player.OnEndOfStream([&] { ++ends; });
    player.Play();
    EXPECT_EQ(player.GetState(), kPlaying);
    ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.3; }));
    player.Pause();
    EXPECT_EQ(player.GetState(), MediaPlayer::kPaused);
    player.SetPosition(2.5);
    EXPECT_NEAR(player.GetPosition(), 2.5, 0.01);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }));
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.GetPosition(), player.GetDuration());
    EXPECT_THROW(player.SetFileName("/no/such/file.mp3"), MediaPlayerError);
    EXPECT_EQ(player.GetState(), kNothingOpen);
    EXPECT_EQ(player.RefusedMoves(), 0);
}

// Tracks of one list hand over without a gap through the engine process: what the
// sink wrote is exactly the sum of the files, and the control tells each change.
TEST(EngineMediaPlayer, HandsOverWithoutAGap) {
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    EngineMediaPlayer player(mediatest::RealTimeWavSink(wav));
    Playlist list{player, {Tones().xing, Tones().id3v2, Tones().xing}};
    list.Start();
    ASSERT_TRUE(WaitUntil([&] { return list.Done(); }, 15000));
    EXPECT_EQ(list.ended, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(list.changes, 2);
    EXPECT_EQ(player.RefusedMoves(), 0);
    // Each file's LAME frame tells the decoder the encoder's delay and padding, so
    // each plays exactly its 3 s; a gap or a cut at either join shows here.
    const auto out = testmedia::ReadWav(wav);
    EXPECT_EQ(out.channels.at(0).size(), 3u * 3 * 44100);
}

// A file the engine aborts on, opened by hand: the load fails as for any file that
// cannot be played, a new engine takes over, the volume carries over, and the same
// file is refused at once after that. (Now and then, with other timing, GStreamer's
// decoder refuses the file before it reaches the abort: then the engine lives on,
// and the load fails all the same.)
TEST(EngineMediaPlayer, FileTheEngineAbortsOnOpenedByHand) {
    testmedia::TempDir dir;
    const std::string bad = testmedia::MakeEngineAbortMp3(dir.Path(), "abort.mp3");
    const std::string wav = dir.File("out.wav");
    EngineMediaPlayer player(mediatest::WavSink(wav));
    player.SetVolume(-2000);
    player.SetFileName(Tones().xing);
    const pid_t first = player.EnginePid();
    EXPECT_THROW(player.SetFileName(bad), MediaPlayerError);
    EXPECT_EQ(player.GetState(), kNothingOpen);
    EXPECT_EQ(player.GetFileName(), bad);
    if (!Alive(first)) {
        EXPECT_NE(player.EnginePid(), first) << "no engine took over";
    } else {
        EXPECT_EQ(player.EnginePid(), first) << "an engine that lives on was replaced";
    }
    EXPECT_THROW(player.SetFileName(bad), MediaPlayerError);
    EXPECT_EQ(player.EnginePid(), player.EnginePid());

    int ends = 0;
    player.OnEndOfStream([&] { ++ends; });
    player.SetFileName(Tones().xing);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }));
    const auto out = testmedia::ReadWav(wav);
    // A tone at -6 dBFS reads -9 dB; 20 dB quieter after the restart as before.
    EXPECT_NEAR(testmedia::RmsDb(out, 0, 0.5, 2.5), -29, 1.0);
}

// In a list, the file the engine aborts on is tried in the trial engine only: the
// track before it is heard to its end by the same engine, it is passed over, and
// the one after it plays.
TEST(EngineMediaPlayer, FileTheEngineAbortsOnInAutoAdvance) {
    testmedia::TempDir dir;
    const std::string bad = testmedia::MakeEngineAbortMp3(dir.Path(), "abort.mp3");
    EngineMediaPlayer player(kRealTimeSink);
    Playlist list{player, {Tones().xing, bad, Tones().noXing}};
    list.Start();
    const pid_t engine = player.EnginePid();
    ASSERT_TRUE(WaitUntil([&] { return list.Done(); }, 15000));
    // Both ended at their ends (state 0; a cut would end in 6), in the same engine.
    EXPECT_EQ(list.ended, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(list.endStates, (std::vector<int>{kStopped, kStopped}));
    EXPECT_EQ(player.EnginePid(), engine) << "the playing engine never saw the file";
    EXPECT_EQ(player.RefusedMoves(), 0);
}

// The engine killed mid-track, or stopped so that it answers nothing: the track ends
// as one that failed (state 6, the end-of-stream handler), the next one plays in a
// new engine, and the volume carries over.
TEST(EngineMediaPlayer, EngineKilledOrHungMidTrack) {
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "hung");
        EngineMediaPlayer player(kRealTimeSink);
        Playlist list{player, {Tones().xing, Tones().noXing}};
        list.Start();
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.5; }));
        const pid_t first = player.EnginePid();
        kill(first, signal);
        // A hung engine is found out by the status request it leaves unanswered:
        // while a track plays the getters have one sent every second, due in 2 s.
        ASSERT_TRUE(WaitUntil(
            [&] {
                player.GetPosition();
                return !list.ended.empty();
            },
            8000));
        EXPECT_EQ(list.endStates, std::vector<int>{kNothingOpen});
        EXPECT_FALSE(Alive(first));
        EXPECT_EQ(player.GetFileName(), Tones().noXing);
        EXPECT_EQ(player.GetState(), kPlaying);
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.3; }));
        EXPECT_NE(player.EnginePid(), first);
        player.Stop();
        EXPECT_EQ(player.RefusedMoves(), 0);
    }
}

// After a hand-over to a shorter track, the length is the new track's from the
// first moment on, and the position never runs past it.
TEST(EngineMediaPlayer, LengthRightAfterAHandOverToAShorterTrack) {
    testmedia::TempDir dir;
    const std::string longer =
        testmedia::MakeToneMp3(dir.Path(), "long.mp3", {"-b", "128", "--cbr"}, {.seconds = 5});
    const std::string shorter =
        testmedia::MakeToneMp3(dir.Path(), "short.mp3", {"-b", "128", "--cbr"}, {.seconds = 1.5});
    EngineMediaPlayer player(kRealTimeSink);
    Playlist list{player, {longer, shorter}};
    list.Start();
    ASSERT_TRUE(WaitUntil([&] { return !list.ended.empty(); }, 8000));
    ASSERT_EQ(player.GetFileName(), shorter);
    ASSERT_EQ(list.at, 1u);
    double most = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            EXPECT_NEAR(player.GetDuration(), 1.5, 0.05);
            const double position = player.GetPosition();
            EXPECT_LE(position, 1.55);
            most = std::max(most, position);
            return list.ended.size() == 2;
        },
        5000));
    EXPECT_GT(most, 1.0);
}

// The engine may open no network socket: a sink that would send the audio over
// TCP (what code smuggled in by a file would try) cannot connect, and nothing
// reaches the listener.
TEST(EngineMediaPlayer, EngineOpensNoNetworkSockets) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string sink =
        "tcpclientsink host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port));
    EngineMediaPlayer player(sink);
    EXPECT_THROW(player.SetFileName(Tones().xing), MediaPlayerError);
    EXPECT_EQ(player.GetState(), kNothingOpen);
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_LT(accepted, 0) << "the engine reached the network";
    if (accepted >= 0) close(accepted);
    close(listener);
    EXPECT_TRUE(Alive(player.EnginePid())) << "refused, not killed";
}

// Nor can it write a file: a sink that writes one where it was not granted (what
// code smuggled in by a file would try) is refused by the kernel in the streaming
// thread, the track fails as any track that fails while playing, and the engine
// lives on. In this process, which confines nothing, the same sink writes.
TEST(EngineMediaPlayer, EngineWritesNoFile) {
    if (engine::LandlockVersion() == 0) GTEST_SKIP() << "this kernel has no Landlock";
    testmedia::TempDir dir;
    const std::string sink = "wavenc ! multifilesink location=\"" + dir.File("take%d.wav") + "\"";
    const std::string take = dir.File("take0.wav");
    int ends = 0;
    {
        GstMediaPlayer unconfined(sink);
        unconfined.OnEndOfStream([&] { ++ends; });
        unconfined.SetFileName(Tones().xing);
        unconfined.Play();
        ASSERT_TRUE(WaitUntil([&] { return ends == 1; }));
    }
    ASSERT_GT(mediatest::FileSize(take), 0) << "the sink writes where nothing forbids it";
    ASSERT_EQ(std::remove(take.c_str()), 0);

    ends = 0;
    EngineMediaPlayer player(sink);
    player.OnEndOfStream([&] { ++ends; });
    try {
        player.SetFileName(Tones().xing);
        player.Play();
    } catch (const MediaPlayerError&) {
        ++ends;  // refused as the sink started: as good
    }
    ASSERT_TRUE(WaitUntil([&] { return ends == 1 && player.GetState() != kPlaying; }));
    EXPECT_EQ(mediatest::FileSize(take), -1) << "the engine wrote a file";
    EXPECT_TRUE(Alive(player.EnginePid())) << "refused, not killed";
}

}  // namespace
}  // namespace vesk
