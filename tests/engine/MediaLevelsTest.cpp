// Volume and balance of the GStreamer media player control, measured on what it
// writes to a WAV file.
#include <gtest/gtest.h>

#include <functional>

#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"

namespace vesk {
namespace {

using mediatest::Tones;
using mediatest::WaitUntil;
using testmedia::RmsDb;

// The steady middle of the 3 s tone.
constexpr double kFrom = 0.5, kTo = 2.5;

struct Levels {
    double left = 0, right = 0;
};

// Plays a tone file to its end through a fresh player set up by `setUp` (before the
// first load) and returns the levels of the output's two channels.
Levels PlayAndMeasure(const std::function<void(GstMediaPlayer&)>& setUp,
                      const std::string& file = Tones().xing) {
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    setUp(player);
    player.SetFileName(file);
    player.Play();
    EXPECT_TRUE(WaitUntil([&] { return player.GetState() != engine::State::kPlaying; }));
    const auto output = testmedia::ReadWav(wav);
    EXPECT_EQ(output.channels.size(), 2u);
    return {RmsDb(output, 0, kFrom, kTo), RmsDb(output, 1, kFrom, kTo)};
}

const Levels& Reference() {
    static const Levels levels = PlayAndMeasure([](GstMediaPlayer&) {});
    return levels;
}

TEST(GstMediaPlayerLevels, FullVolumeAndCentredUntilTheFirstCall) {
    // The tone is a -6 dBFS sine in each channel: -9 dB RMS.
    EXPECT_NEAR(Reference().left, -9, 1);
    EXPECT_NEAR(Reference().right, -9, 1);
}

TEST(GstMediaPlayerLevels, VolumeIsHundredthsOfADecibel) {
    const struct {
        int volume;
        double expectedDb;
    } cases[] = {{0, 0}, {-600, -6}, {-2000, -20}, {-4000, -40}, {-9000, -40}, {500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const Levels got = PlayAndMeasure([&](GstMediaPlayer& p) { p.SetVolume(c.volume); });
        EXPECT_NEAR(got.left - Reference().left, c.expectedDb, 1);
        EXPECT_NEAR(got.right - Reference().right, c.expectedDb, 1);
    }
}

TEST(GstMediaPlayerLevels, BalanceAttenuatesTheOppositeChannel) {
    const struct {
        int balance;
        double leftDb, rightDb;  // change from the centred output; -100: at least 40 dB down
    } cases[] = {
        {0, 0, 0}, {-4000, 0, -100}, {4000, -100, 0}, {-2000, 0, -20}, {1000, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        const Levels got = PlayAndMeasure([&](GstMediaPlayer& p) { p.SetBalance(c.balance); });
        for (const auto& [level, reference, expected] :
             {std::tuple{got.left, Reference().left, c.leftDb},
              std::tuple{got.right, Reference().right, c.rightDb}}) {
            if (expected == -100) {
                EXPECT_LE(level, reference - 40);
            } else {
                EXPECT_NEAR(level - reference, expected, 1);
            }
        }
    }
    const Levels centred = PlayAndMeasure([](GstMediaPlayer& p) { p.SetBalance(0); });
    EXPECT_NEAR(centred.left, centred.right, 0.5);
}

TEST(GstMediaPlayerLevels, MonoFilePansToo) {
    const Levels left =
        PlayAndMeasure([](GstMediaPlayer& p) { p.SetBalance(-4000); }, Tones().mono48k);
    EXPECT_GT(left.left, -30);
    EXPECT_LE(left.right, left.left - 40);
}

TEST(GstMediaPlayerLevels, VolumeAndBalanceLastAcrossLoads) {
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    player.SetVolume(-2000);
    player.SetBalance(4000);
    for (const std::string& file : {Tones().xing, Tones().id3v2, Tones().noXing}) {
        SCOPED_TRACE(file);
        player.SetFileName(file);
        player.Play();
        ASSERT_TRUE(WaitUntil([&] { return player.GetState() != engine::State::kPlaying; }));
        const auto output = testmedia::ReadWav(wav);
        EXPECT_NEAR(RmsDb(output, 1, kFrom, kTo) - Reference().right, -20, 1);
        EXPECT_LE(RmsDb(output, 0, kFrom, kTo), RmsDb(output, 1, kFrom, kTo) - 40);
    }
}

// The first time after `from` at which a channel stays below `db` for 20 ms.
double FirstQuietFrom(const testmedia::Wav& wav, int channel, double from, double db) {
    constexpr double kWindow = 0.02;
    for (double t = std::max(0.0, from); t + kWindow <= wav.Seconds(); t += 0.005) {
        if (RmsDb(wav, channel, t, t + kWindow) < db) return t;
    }
    return -1;
}

// In real time, a change while playing shows in the output within 0.2 s of output
// time: how much had been written when the call was made, against where the change
// appears in the file.
TEST(GstMediaPlayerLevels, ChangesWhilePlayingTakeEffectAtOnce) {
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::RealTimeWavSink(wav));
    player.SetFileName(Tones().xing);
    player.Play();
    const auto writtenSeconds = [&] { return testmedia::WavSecondsOnDisk(wav); };
    ASSERT_TRUE(WaitUntil([&] { return writtenSeconds() >= 1.0; }));
    player.SetBalance(-4000);
    const double balanceAt = writtenSeconds();
    ASSERT_TRUE(WaitUntil([&] { return writtenSeconds() >= 2.0; }));
    player.SetVolume(-4000);
    const double volumeAt = writtenSeconds();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != engine::State::kPlaying; }));

    const auto output = testmedia::ReadWav(wav);
    const double rightQuiet = FirstQuietFrom(output, 1, balanceAt - 0.1, -60);
    ASSERT_GE(rightQuiet, 0) << "the right channel never went quiet";
    EXPECT_LT(rightQuiet - balanceAt, 0.2) << "balance set at " << balanceAt;
    const double leftQuiet = FirstQuietFrom(output, 0, volumeAt - 0.1, Reference().left - 38);
    ASSERT_GE(leftQuiet, 0) << "the left channel never went down";
    EXPECT_LT(leftQuiet - volumeAt, 0.2) << "volume set at " << volumeAt;
    RecordProperty("balance_delay_ms", static_cast<int>((rightQuiet - balanceAt) * 1000));
    RecordProperty("volume_delay_ms", static_cast<int>((leftQuiet - volumeAt) * 1000));
}

}  // namespace
}  // namespace vesk
