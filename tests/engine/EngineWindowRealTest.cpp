// The player window over the control of the real engine process, in-process
// (offscreen): what the window shows and plays at a change of track.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "Media.h"
#include "MediaTestSupport.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {
namespace {

using mediatest::WaitUntil;

struct Window {
    explicit Window(const std::vector<std::string>& files,
                    const std::string& sink = "fakesink sync=true")
        : player(sink) {
        for (const auto& f : files) w.playList.addItem(QString::fromStdString(f));
        QObject::connect(&w, &frmMain::announcing, [this] { ++started; });
        w.SetListIndex(0);
        w.PlayCommand();
    }
    EngineMediaPlayer player;
    FakeDesktop desk;
    frmMain w{player, desk};
    int started = 0;
};

// Clear in the last 0.15 s of a track (after the engine has queued the next entry
// for a gapless hand-over): the track plays to its end, nothing else plays, and the
// window comes to rest. What the sink wrote is that track, whole, and nothing more.
TEST(EngineWindowReal, ClearInATracksLastMomentsPlaysNothingMore) {
    testmedia::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"one", "two", "three"}) {
        files.push_back(testmedia::MakeToneMp3(dir.Path(), std::string(name) + ".mp3",
                                               {"-b", "128", "--cbr"}, {.seconds = 4}));
    }
    const std::string wav = dir.File("out.wav");
    Window win(files,
               "wavenc ! filesink sync=true buffer-mode=unbuffered location=\"" + wav + "\"");
    ASSERT_TRUE(WaitUntil([&] { return win.started == 1; }, 3000));  // once the load is answered
    ASSERT_TRUE(
        WaitUntil([&] { return win.player.NextFilePhase() == engine::NextPhase::kReady; }, 3000));
    const double length = win.player.GetDuration();
    ASSERT_TRUE(WaitUntil([&] { return win.player.GetPosition() >= length - 0.15; }, 5000));
    win.w.ClearCommand();
    QTest::qWait(1500);
    EXPECT_EQ(win.started, 1) << "no other entry started";
    EXPECT_EQ(win.player.NextFilePhase(), engine::NextPhase::kNone);
    EXPECT_EQ(win.player.GetFileName(), files[0]);
    EXPECT_NE(win.player.GetState(), MediaPlayer::kPlaying);
    EXPECT_FALSE(win.w.scrollSetter.isActive()) << "the window is at rest";
    EXPECT_EQ(testmedia::ReadWav(wav).channels.at(0).size(), 4u * 44100);
}

// A long track handed over to a short one: from the short one's first tick, the
// duration label, the tag window's length and the seek bar's end are its own.
TEST(EngineWindowReal, LengthsAfterAHandOverToAShorterTrack) {
    testmedia::TempDir dir;
    const std::string longer =
        testmedia::MakeToneMp3(dir.Path(), "long.mp3", {"-b", "128", "--cbr"}, {.seconds = 6});
    const std::string shorter =
        testmedia::MakeToneMp3(dir.Path(), "short.mp3", {"-b", "128", "--cbr"}, {.seconds = 2.4});
    Window win({longer, shorter});
    ASSERT_TRUE(WaitUntil([&] { return win.started == 2; }, 10000));
    EXPECT_EQ(win.player.GetFileName(), shorter);
    int ticks = 0;
    QObject::connect(&win.w, &frmMain::positionChanged, [&] {
        ++ticks;
        EXPECT_EQ(win.w.scrollPos.maximum(), 2) << "tick " << ticks;
        EXPECT_EQ(win.w.lblDurationTime.text(), "00:02") << "tick " << ticks;
        EXPECT_EQ(win.w.ID3Tag().txtLength.text(), "00:02") << "tick " << ticks;
    });
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 2 || !win.w.scrollSetter.isActive(); }, 5000));
    EXPECT_GE(ticks, 1);
}

}  // namespace
}  // namespace vesk
