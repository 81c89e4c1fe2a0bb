// The media player control and the sound-device count against a real sound server,
// or none. Run under scripts/headless-session: Sound.* with its PulseAudio null sink,
// NoSound.* with --no-sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>

#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"
#include "SoundDevices.h"

namespace vesk {
namespace {

using mediatest::WaitUntil;

bool InSoundSession() { return std::getenv("VESK_NULL_SINK") != nullptr; }

bool InSilentSession() {
    return std::getenv("VESK_HEADLESS_SESSION") != nullptr && !InSoundSession();
}

TEST(Sound, OneOutputDeviceWithTheNullSink) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    EXPECT_EQ(CountAudioOutputDevices(), 1);
}

// The product's sink plays in real time to the desktop's default sink, and what the
// sink's monitor records is the tone: 440 Hz left, 660 Hz right.
TEST(Sound, DefaultSinkPlaysTheToneInRealTime) {
    if (!InSoundSession()) GTEST_SKIP() << "needs scripts/headless-session";
    testmedia::TempDir dir;
    const std::string mp3 = testmedia::MakeToneMp3(dir.Path(), "tone.mp3", {"-b", "128"});
    const std::string capture = dir.File("capture.wav");
    const std::string monitor = std::string(std::getenv("VESK_NULL_SINK")) + ".monitor";
    testmedia::ChildProcess recorder({"parec", "-d", monitor, "--file-format=wav", capture});
    ASSERT_TRUE(WaitUntil([&] { return mediatest::FileSize(capture) > 0; }));

    GstMediaPlayer player;
    player.SetFileName(mp3);
    QElapsedTimer timer;
    timer.start();
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != MediaPlayer::kPlaying; }, 8000));
    const double seconds = timer.elapsed() / 1000.0;
    EXPECT_EQ(player.GetPosition(), player.GetDuration());
    // Neither rendered at once (no real sink) nor stalled (a null sink with rewinds).
    EXPECT_GT(seconds, 0.8 * mediatest::kToneSeconds);
    EXPECT_LT(seconds, mediatest::kToneSeconds + 1.2);
    mediatest::RunEventLoopFor(100);
    recorder.Stop();

    const auto recorded = testmedia::ReadWav(capture);
    ASSERT_EQ(recorded.channels.size(), 2u);
    // Where the tone is in the recording: the loudest half second.
    double loudest = -200, at = 0;
    for (double t = 0; t + 0.5 <= recorded.Seconds(); t += 0.1) {
        if (const double db = testmedia::RmsDb(recorded, 0, t, t + 0.5); db > loudest) {
            loudest = db;
            at = t;
        }
    }
    EXPECT_NEAR(loudest, -9, 2);
    EXPECT_NEAR(testmedia::RmsDb(recorded, 1, at, at + 0.5), -9, 2);
    EXPECT_NEAR(testmedia::ToneFrequency(recorded, 0, at, at + 0.5), 440, 10);
    EXPECT_NEAR(testmedia::ToneFrequency(recorded, 1, at, at + 0.5), 660, 10);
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
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != MediaPlayer::kPlaying; }));
    EXPECT_EQ(player.GetState(), MediaPlayer::kStopped);
}

}  // namespace
}  // namespace vesk
