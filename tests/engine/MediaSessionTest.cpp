// The media player control and the sound-device count against a real sound server,
// or none. Run under scripts/headless-session: Sound.* with its PulseAudio null sink,
// NoSound.* with --no-sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"
#include "SoundDevices.h"

namespace vesk {
namespace {

using mediatest::WaitUntil;

bool InSoundSession() { return std::getenv("VESK_NULL_SINK") != nullptr; }

// Starts recording what the null sink plays into a WAV file; null when the recorder
// has written nothing within the wait.
std::unique_ptr<testmedia::ChildProcess> RecordMonitor(const std::string& capture) {
    const std::string monitor = std::string(std::getenv("VESK_NULL_SINK")) + ".monitor";
    auto recorder = std::make_unique<testmedia::ChildProcess>(
        std::vector<std::string>{"parec", "-d", monitor, "--file-format=wav", capture});
    if (!WaitUntil([&] { return mediatest::FileSize(capture) > 0; })) return nullptr;
    return recorder;
}

bool InSilentSession() {
    return std::getenv("VESK_HEADLESS_SESSION") != nullptr && !InSoundSession();
}

TEST(Sound, OneOutputDeviceWithTheNullSink) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    EXPECT_EQ(CountAudioOutputDevices(), 1);
}

// The product's sink plays in real time to the desktop's default sink; what the
// sink's monitor records is the tone (440 Hz left, 660 Hz right), and a balance
// change made while it plays is heard within 0.2 s: where the change lies in the
// recording, counted from the tone's onset, against the position at the call.
TEST(Sound, DefaultSinkPlaysTheToneInRealTime) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const std::string mp3 = testmedia::MakeToneMp3(dir.Path(), "tone.mp3", {"-b", "128"});
    const std::string capture = dir.File("capture.wav");
    const auto recorder = RecordMonitor(capture);
    ASSERT_TRUE(recorder) << "the recorder never started";

    GstMediaPlayer player;
    player.SetFileName(mp3);
    QElapsedTimer timer;
    timer.start();
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 1.5; }));
    const double balanceAt = player.GetPosition();
    player.SetBalance(-4000);
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != engine::State::kPlaying; }, 8000));
    const double seconds = timer.elapsed() / 1000.0;
    EXPECT_EQ(player.GetPosition(), player.GetDuration());
    // Neither rendered at once (no real sink) nor stalled (a null sink with rewinds).
    EXPECT_GT(seconds, 0.8 * mediatest::kToneSeconds);
    EXPECT_LT(seconds, mediatest::kToneSeconds + 1.2);
    mediatest::RunEventLoopFor(100);
    recorder->Stop();

    const auto recorded = testmedia::ReadWav(capture);
    ASSERT_EQ(recorded.channels.size(), 2u);
    constexpr double kStep = 0.001, kWindow = 0.005;
    double onset = -1;
    for (double t = 0; onset < 0 && t + kWindow <= recorded.Seconds(); t += kStep) {
        if (testmedia::RmsDb(recorded, 0, t, t + kWindow) > -30) onset = t;
    }
    ASSERT_GE(onset, 0) << "nothing was heard";
    const double from = onset + 0.2, to = onset + 1.2;  // before the balance change
    EXPECT_NEAR(testmedia::RmsDb(recorded, 0, from, to), -9, 2);
    EXPECT_NEAR(testmedia::RmsDb(recorded, 1, from, to), -9, 2);
    EXPECT_NEAR(testmedia::ToneFrequency(recorded, 0, from, to), 440, 10);
    EXPECT_NEAR(testmedia::ToneFrequency(recorded, 1, from, to), 660, 10);

    double quiet = -1;
    for (double t = to; quiet < 0 && t + kWindow <= recorded.Seconds(); t += kStep) {
        if (testmedia::RmsDb(recorded, 1, t, t + kWindow) < -60) quiet = t;
    }
    ASSERT_GE(quiet, 0) << "the right channel never went quiet";
    EXPECT_LT(quiet - onset - balanceAt, 0.2) << "balance set at " << balanceAt;
    EXPECT_NEAR(testmedia::RmsDb(recorded, 0, quiet, quiet + 0.5), -9, 2) << "left plays on";
}

// Tracks of other sample rates and channel counts handed over one to the next on
// the sound server: the sink keeps one format over the run, so each track is heard
// whole and the next follows within 5 ms (a sink that renegotiated would drop what
// it holds, 40-110 ms, and start late).
TEST(Sound, MixedFormatsAreHeardWholeAndWithoutGaps) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const std::vector<std::string> files = {
        testmedia::MakeToneMp3(dir.Path(), "44k.mp3", {"-b", "128", "--cbr"},
                               {.seconds = 1.5, .rate = 44100, .channels = 2}),
        testmedia::MakeToneMp3(dir.Path(), "48k.mp3", {"-b", "128", "--cbr"},
                               {.seconds = 1.5, .rate = 48000, .channels = 2}),
        testmedia::MakeToneMp3(dir.Path(), "22k-mono.mp3", {"-b", "64", "--cbr", "-m", "m"},
                               {.seconds = 1.5, .rate = 22050, .channels = 1}),
    };
    const std::string capture = dir.File("capture.wav");
    const auto recorder = RecordMonitor(capture);
    ASSERT_TRUE(recorder) << "the recorder never started";

    GstMediaPlayer player;
    // As the player does: each track that starts names the one after it.
    std::size_t at = 0;
    player.OnNextTrack([&] {
        ++at;
        player.SetNextFileName(at + 1 < files.size() ? files[at + 1] : std::string());
    });
    bool ended = false;
    player.OnEndOfStream([&] { ended = true; });
    player.SetFileName(files[0]);
    player.SetNextFileName(files[1]);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 10000));
    EXPECT_EQ(at, files.size() - 1) << "a track that followed without a hand-over";
    mediatest::RunEventLoopFor(300);
    recorder->Stop();

    const auto recorded = testmedia::ReadWav(capture);
    constexpr double kStep = 0.0005, kWindow = 0.002;
    const auto loud = [&](double t) { return testmedia::RmsDb(recorded, 0, t, t + kWindow) > -40; };
    double onset = -1;
    for (double t = 0; onset < 0 && t + kWindow <= recorded.Seconds(); t += kStep) {
        if (loud(t)) onset = t;
    }
    ASSERT_GE(onset, 0) << "nothing was heard";
    double last = onset, longestGap = 0, gapFrom = -1;
    for (double t = onset; t + kWindow <= recorded.Seconds(); t += kStep) {
        if (loud(t)) {
            if (gapFrom >= 0) longestGap = std::max(longestGap, t - gapFrom);
            gapFrom = -1;
            last = t + kWindow;
        } else if (gapFrom < 0) {
            gapFrom = t;
        }
    }
    EXPECT_NEAR(last - onset, 4.5, 0.02) << "every track heard whole";
    EXPECT_LT(longestGap, 0.005 + kWindow) << "silence between tracks";
}

// The sink on the sound server holds a second of sound: the next track's stream
// reaches it that long before it is heard. The hand-over is told when it is heard,
// and until then the position is the playing track's, moving on to its end.
TEST(Sound, HandOverIsToldWhenTheNextTrackIsHeard) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const testmedia::Tone tone{.seconds = 1.5};
    const std::string first = testmedia::MakeToneMp3(dir.Path(), "1.mp3", {"-b", "128"}, tone);
    const std::string second = testmedia::MakeToneMp3(dir.Path(), "2.mp3", {"-b", "128"}, tone);
    GstMediaPlayer player;
    QElapsedTimer sincePlay;
    double toldAfter = -1, positionThen = -1;
    player.OnNextTrack([&] {
        toldAfter = sincePlay.elapsed() / 1000.0;
        positionThen = player.GetPosition();
    });
    player.SetFileName(first);
    player.SetNextFileName(second);
    const double length = player.GetDuration();
    sincePlay.start();
    player.Play();
    double last = 0;
    bool backwards = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (toldAfter >= 0) return true;
            const double now = player.GetPosition();
            backwards = backwards || now + 0.05 < last;
            last = std::max(last, now);
            return false;
        },
        5000));
    EXPECT_FALSE(backwards) << "the position went back before the hand-over";
    EXPECT_GT(last, length - 0.3) << "the position stopped short of the first track's end";
    // Heard some tens of milliseconds after Play, the first track ends 1.5 s later.
    EXPECT_GT(toldAfter, length - 0.1) << "told before the next track is heard";
    EXPECT_LT(toldAfter, length + 0.4) << "told long after the next track is heard";
    EXPECT_LT(positionThen, 0.4);
}

// A change of the next track after its stream has reached the sink (which holds a
// second ahead of what is heard) and before it is heard: nothing of the dropped
// track is heard, and the playing one is heard to its end, then ends, or goes on
// to the track named instead. The tracks' lengths tell what was heard.
TEST(Sound, NextTrackChangedWhileInTheSinkIsNeverHeard) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const std::string first =
        testmedia::MakeToneMp3(dir.Path(), "1.mp3", {"-b", "128"}, {.seconds = 1.5});
    const std::string dropped =
        testmedia::MakeToneMp3(dir.Path(), "2.mp3", {"-b", "128"}, {.seconds = 1.5});
    const std::string shorter =
        testmedia::MakeToneMp3(dir.Path(), "3.mp3", {"-b", "128"}, {.seconds = 0.5});
    const struct {
        const char* name;
        std::string instead;
        double heard;  // seconds from the first sound to the last
    } cases[] = {{"no next track", {}, 1.5}, {"another next track", shorter, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string capture = dir.File("capture.wav");
        const auto recorder = RecordMonitor(capture);
        ASSERT_TRUE(recorder) << "the recorder never started";

        GstMediaPlayer player;
        int ends = 0;
        std::vector<std::string> handedOver;
        // As the player does at an end: the next track is loaded and played (the
        // track named instead may also follow without a gap, by a hand-over).
        player.OnEndOfStream([&] {
            if (++ends > 1 || c.instead.empty() || !handedOver.empty()) return;
            player.Stop();
            player.SetFileName(c.instead);
            player.Play();
        });
        player.OnNextTrack([&] { handedOver.push_back(player.GetFileName()); });
        player.SetFileName(first);
        player.SetNextFileName(dropped);
        player.Play();
        // 1 s into a 1.5 s track its end, and the next track's start, are in the sink.
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 1.0; }, 5000));
        player.SetNextFileName(c.instead);
        ASSERT_TRUE(WaitUntil([&] { return ends > 0 || !handedOver.empty(); }, 5000))
            << "the first track never ended";
        mediatest::RunEventLoopFor(1000);
        recorder->Stop();
        if (c.instead.empty()) {
            EXPECT_TRUE(handedOver.empty()) << "handed over to " << handedOver.front();
            EXPECT_EQ(ends, 1);
        } else {
            EXPECT_EQ(player.GetFileName(), c.instead);
        }

        // Taking the dropped track back leaves a short hole in the playing one, not a
        // cut: the time heard is the tracks' lengths. Had the dropped one been heard,
        // from the first sound to the last would be 1.5 s longer.
        const auto recorded = testmedia::ReadWav(capture);
        constexpr double kStep = 0.0005, kWindow = 0.002;
        double onset = -1, last = -1, loud = 0;
        for (double t = 0; t + kWindow <= recorded.Seconds(); t += kStep) {
            if (testmedia::RmsDb(recorded, 0, t, t + kWindow) <= -40) continue;
            if (onset < 0) onset = t;
            last = t + kWindow;
            loud += kStep;
        }
        ASSERT_GE(onset, 0) << "nothing was heard";
        EXPECT_NEAR(loud, c.heard, 0.03) << "seconds heard";
        EXPECT_LT(last - onset, c.heard + 0.3) << "first sound to last";
    }
}

// A file loaded while another stands prerolled on the sound server is heard whole,
// and nothing more of the one before it, whether that one played, was paused,
// stopped or had ended. The time heard tells (a leftover of the one before would
// lengthen it, a start cut short would shorten it); a mono file after a stereo one
// shows in the right channel's tone. The loaded file then hands over to a next one
// as any file does, its position moving on in real time until then.
TEST(Sound, FileLoadedOverAnotherIsHeardWholeAndAlone) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const std::string first =
        testmedia::MakeToneMp3(dir.Path(), "1.mp3", {"-V", "2", "-t"}, {.seconds = 1.0});
    // Longer than the engine reads ahead, so that it asks for a next file as it plays.
    const std::string second =
        testmedia::MakeToneMp3(dir.Path(), "2.mp3", {"-b", "128"}, {.seconds = 2.5});
    const std::string mono = testmedia::MakeToneMp3(dir.Path(), "mono.mp3", {"-b", "64", "-m", "m"},
                                                    {.seconds = 2.5, .channels = 1});
    const std::string next =
        testmedia::MakeToneMp3(dir.Path(), "3.mp3", {"-b", "128"}, {.seconds = 0.5});
    // Played, then loaded again: its length is told, so nothing but the tone is heard.
    const std::string again =
        testmedia::MakeToneMp3(dir.Path(), "again.mp3", {"-b", "128"}, {.seconds = 2.5});
    enum class Before { kPlaying, kPaused, kStopped, kEnded };
    const struct {
        const char* name;
        Before before;
        std::string file;
        double seconds;
    } cases[] = {{"over a playing file", Before::kPlaying, second, 2.5},
                 {"over a paused file", Before::kPaused, second, 2.5},
                 {"over a stopped file", Before::kStopped, second, 2.5},
                 {"over a file at its end", Before::kEnded, second, 2.5},
                 {"mono over a playing stereo file", Before::kPlaying, mono, 2.5},
                 // The player's play command after Stop: the file it holds, again.
                 {"the stopped file again", Before::kStopped, again, 2.5},
                 {"the file at its end again", Before::kEnded, again, 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string capture = dir.File("capture.wav");
        const auto recorder = RecordMonitor(capture);
        ASSERT_TRUE(recorder) << "the recorder never started";

        GstMediaPlayer player;
        bool ended = false;
        int handOvers = 0;
        player.OnEndOfStream([&] { ended = true; });
        player.OnNextTrack([&] {
            ++handOvers;
            player.SetNextFileName({});
        });
        const bool loadedAgain = c.file == again;
        player.SetFileName(loadedAgain ? again : first);
        player.Play();
        double heardBefore = loadedAgain ? 2.5 : 1.0;
        if (c.before == Before::kEnded) {
            ASSERT_TRUE(WaitUntil([&] { return ended; }, 5000));
            ended = false;
        } else {
            ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 0.5; }, 5000));
            if (c.before == Before::kPaused) player.Pause();
            if (c.before == Before::kStopped) player.Stop();
            heardBefore = c.before == Before::kStopped ? 0.5 : player.GetPosition();
        }
        if (c.before != Before::kPlaying) mediatest::RunEventLoopFor(300);
        player.SetFileName(c.file);
        EXPECT_EQ(player.GetState(), engine::State::kStopped);
        EXPECT_EQ(player.GetPosition(), 0);
        EXPECT_NEAR(player.GetDuration(), c.seconds, 0.06);
        player.SetNextFileName(next);
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.Play();
        double ahead = 0;  // of the time since Play, before the hand-over
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (handOvers == 0)
                    ahead = std::max(ahead, player.GetPosition() - sincePlay.elapsed() / 1000.0);
                return ended;
            },
            5000))
            << "the next file never ended";
        EXPECT_EQ(handOvers, 1);
        EXPECT_LT(ahead, 0.05) << "the position ran ahead of the loaded file";
        EXPECT_EQ(player.GetFileName(), next);
        mediatest::RunEventLoopFor(300);
        recorder->Stop();

        const auto recorded = testmedia::ReadWav(capture);
        constexpr double kStep = 0.0005, kWindow = 0.002;
        double loud = 0, last = -1;
        double sinceSilence = 0;  // loud since the last tenth of a second of silence
        double quiet = 0;
        for (double t = 0; t + kWindow <= recorded.Seconds(); t += kStep) {
            if (testmedia::RmsDb(recorded, 0, t, t + kWindow) <= -40) {
                quiet += kStep;
                continue;
            }
            if (quiet >= 0.1) sinceSilence = 0;
            quiet = 0;
            loud += kStep;
            sinceSilence += kStep;
            last = t + kWindow;
        }
        const double heardAfter = c.seconds + 0.5;
        ASSERT_GT(last, heardAfter) << "nothing was heard";
        if (c.before == Before::kPlaying) {
            EXPECT_NEAR(loud, heardBefore + heardAfter, 0.04) << "seconds heard";
        } else {
            // A Pause or a Stop is silent within 50 ms of the position read before it
            // (the sound server may have mixed that far ahead). After the silence the
            // loaded file and the next one are heard by themselves, and not a
            // millisecond of the loaded file's start may be missing.
            EXPECT_NEAR(loud - sinceSilence, heardBefore, 0.06) << "seconds heard before";
            EXPECT_NEAR(sinceSilence, heardAfter, 0.006) << "seconds heard after the silence";
        }
        const double rightTone = c.file == mono ? 440 : 660;
        EXPECT_NEAR(testmedia::ToneFrequency(recorded, 1, last - heardAfter, last - 0.5), rightTone,
                    10);
    }
}

TEST(NoSound, NoOutputDeviceWithoutASoundServer) {
    if (!InSilentSession()) GTEST_SKIP() << "needs scripts/headless-session --no-sound";
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound hardware";
    EXPECT_EQ(CountAudioOutputDevices(), 0);
}

// With nowhere to play, the default sink falls back to a silent one: files still
// load, play and end, so the player works the same, just unheard.
TEST(NoSound, DefaultSinkStillPlaysWithoutASoundServer) {
    if (!InSilentSession()) GTEST_SKIP() << "needs scripts/headless-session --no-sound";
    testmedia::TempDir dir;
    const std::string mp3 = testmedia::MakeToneMp3(dir.Path(), "tone.mp3", {"-b", "128"});
    GstMediaPlayer player;
    player.SetFileName(mp3);
    EXPECT_NEAR(player.GetDuration(), mediatest::kToneSeconds, 0.5);
    player.SetPosition(2.5);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != engine::State::kPlaying; }));
    EXPECT_EQ(player.GetState(), engine::State::kStopped);
}

}  // namespace
}  // namespace vesk
