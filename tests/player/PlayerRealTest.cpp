// The player window over the real GStreamer control and the real readers,
// in-process (offscreen), playing MP3 files made for the test.

#include <gtest/gtest.h>

#include <QTest>

#include "FakeDesktop.h"
#include "GstMediaPlayer.h"
#include "Media.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {
namespace {

TEST(PlayerReal, PlayCommandShowsTheFilesFactsTagSongLineAndDuration) {
    testmedia::TempDir dir;
    const std::string path = testmedia::MakeToneMp3(
        dir.Path(), "tone.mp3",
        {"-b", "160", "-m", "j", "--cbr", "--id3v1-only", "--tt", "Sine", "--ta", "Tester", "--tl",
         "Tones", "--ty", "2024", "--tc", "made here"},
        {.seconds = 2.2, .rate = 48000, .channels = 2});
    GstMediaPlayer player("fakesink sync=true");
    FakeDesktop desk;
    frmMain w(player, desk);
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    w.PlayCommand();

    EXPECT_EQ(w.txtBiteRate.text(), "160");
    EXPECT_EQ(w.txtFrequency.text(), "48000");
    EXPECT_EQ(w.txtMode.text(), "Joint stereo");
    EXPECT_EQ(w.lblSongInfo.text(), "Tester - Sine");
    EXPECT_EQ(w.lblDurationTime.text(), "00:02");
    frmID3Tag& t = w.ID3Tag();
    EXPECT_EQ(t.txtArtist.text(), "Tester");
    EXPECT_EQ(t.txtTitle.text(), "Sine");
    EXPECT_EQ(t.txtAlbum.text(), "Tones");
    EXPECT_EQ(t.txtYear.text(), "2024");
    EXPECT_EQ(t.txtComment.text(), "made here");
    EXPECT_EQ(t.lblStatus.text(), "");
    EXPECT_EQ(t.txtBiterate.text(), "160");
    EXPECT_EQ(t.txtLength.text(), "00:02");
    EXPECT_TRUE(w.scrollSetter.isActive());
    EXPECT_TRUE(w.scrollPos.isEnabled());
    QTest::qWait(300);
    EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
    EXPECT_GT(player.GetPosition(), 0.1);
    player.Stop();
}

// A file without an ID3v1 tag starts all the same, named after its file.
TEST(PlayerReal, FileWithoutATagPlaysUnderItsFileName) {
    testmedia::TempDir dir;
    const std::string path =
        testmedia::MakeToneMp3(dir.Path(), "Untagged tone.mp3", {"-b", "128", "--cbr"},
                               {.seconds = 2, .rate = 44100, .channels = 1});
    GstMediaPlayer player("fakesink sync=true");
    FakeDesktop desk;
    frmMain w(player, desk);
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    w.PlayCommand();
    EXPECT_EQ(w.ID3Tag().lblStatus.text(), "No ID3-Tag found!");
    EXPECT_EQ(w.lblSongInfo.text(), "Untagged tone");
    EXPECT_EQ(w.txtMode.text(), "Mono");
    EXPECT_EQ(w.lblDurationTime.text(), "00:02");
    QTest::qWait(300);
    EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
    player.Stop();
}

}  // namespace
}  // namespace vesk
