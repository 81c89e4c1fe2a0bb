#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "Media.h"
#include "MediaTestSupport.h"
#include "frmMain.h"

namespace vesk {
namespace {

// The player's own labels drive the real engine process; what it plays goes to a
// WAV file that is measured. The tone has 440 Hz on the left and 660 Hz on the
// right at equal levels.
class VolumeBalanceRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        window.playList.addItem(QString::fromStdString(mp3));
    }

    // Plays the one entry through to its end and reads what came out. The engine
    // answers later: the track starts once it has, and ends when the window is idle.
    testmedia::Wav play() {
        int started = 0;
        const auto counting = QObject::connect(&window, &frmMain::announcing, [&] { ++started; });
        window.SetListIndex(0);
        window.PlayCommand();
        EXPECT_TRUE(mediatest::WaitUntil([&] { return started > 0; })) << "never started";
        QObject::disconnect(counting);
        EXPECT_TRUE(mediatest::WaitUntil([&] { return !window.scrollSetter.isActive(); }, 8000))
            << "did not reach its end";
        return testmedia::ReadWav(wav);
    }
    static double level(const testmedia::Wav& out, int channel) {
        return testmedia::RmsDb(out, channel, 0.25, 1.25);  // clear of the codec's edges
    }

    testmedia::TempDir dir;
    std::string mp3 = testmedia::MakeToneMp3(dir.Path(), "tone.mp3", {"-b", "128", "--cbr"},
                                             {.seconds = 1.5, .rate = 44100, .channels = 2});
    std::string wav = dir.File("out.wav");
    EngineMediaPlayer player{mediatest::WavSink(wav)};
    FakeDesktop desktop;
    QTemporaryDir settings;
    frmMain window{player, desktop, nullptr, settings.path()};
};

TEST_F(VolumeBalanceRealTest, MinLowersBy40DbAndLAndRTakeTheOtherSideDown) {
    const testmedia::Wav full = play();
    const double left = level(full, 0);
    const double right = level(full, 1);
    ASSERT_GT(left, -20);
    ASSERT_NEAR(left, right, 1);

    QTest::mouseClick(&window.lblMinVolume, Qt::LeftButton);
    const testmedia::Wav quiet = play();
    EXPECT_NEAR(level(quiet, 0) - left, -40, 1);
    EXPECT_NEAR(level(quiet, 1) - right, -40, 1);

    QTest::mouseClick(&window.lblMaxVolume, Qt::LeftButton);
    QTest::mouseClick(&window.lblBalanceLeft, Qt::LeftButton);
    const testmedia::Wav toLeft = play();
    // The control takes the far ends as one side only: at least 40 dB down.
    EXPECT_NEAR(level(toLeft, 0), left, 1);
    EXPECT_LE(level(toLeft, 1), level(toLeft, 0) - 40);

    QTest::mouseClick(&window.lblBalanceRight, Qt::LeftButton);
    const testmedia::Wav toRight = play();
    EXPECT_NEAR(level(toRight, 1), right, 1);
    EXPECT_LE(level(toRight, 0), level(toRight, 1) - 40);
}

}  // namespace
}  // namespace vesk
