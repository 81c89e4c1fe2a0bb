// The player window over the real GStreamer control and the real readers,
// in-process (offscreen), playing MP3 files made for the test.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FakeDesktop.h"
#include "GstMediaPlayer.h"
#include "Media.h"
#include "Mpris.h"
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

// Most files carry an ID3v2 tag and no ID3v1 tag: their texts (UTF-16 here,
// as lame writes anything beyond Latin-1) go where an ID3v1 tag's would, the
// media interface's metadata included; the status still tells about ID3v1.
TEST(PlayerReal, FileWithOnlyAnId3v2TagShowsItsTexts) {
    testmedia::TempDir dir;
    const std::string path = testmedia::MakeToneMp3(
        dir.Path(), "track 07.mp3",
        {"-b", "128", "--cbr", "--id3v2-only", "--id3v2-utf16", "--tt", "Группа крови", "--ta",
         "Кино", "--tl", "夜に駆ける", "--ty", "1988", "--tc", "v2 only"},
        {.seconds = 2, .rate = 44100, .channels = 1});
    GstMediaPlayer player("fakesink sync=true");
    FakeDesktop desk;
    frmMain w(player, desk);
    Mpris mpris(w, QDBusConnection(QStringLiteral("no bus here")));
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    w.PlayCommand();

    frmID3Tag& t = w.ID3Tag();
    EXPECT_EQ(t.lblStatus.text(), "No ID3-Tag found!");
    EXPECT_EQ(w.lblSongInfo.text(), "Кино - Группа крови");
    EXPECT_EQ(w.lblSongName, "Группа крови");
    EXPECT_EQ(w.lblArtist, "Кино");
    EXPECT_EQ(t.txtAlbum.text(), "夜に駆ける");
    EXPECT_EQ(t.txtYear.text(), "1988");
    EXPECT_EQ(t.txtComment.text(), "v2 only");
    EXPECT_EQ(w.txtBiteRate.text(), "128") << "the frame header after the ID3v2 tag";
    const QVariantMap metadata = mpris.Metadata();
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Группа крови");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"Кино"});
    EXPECT_EQ(metadata.value("xesam:album").toString(), "夜に駆ける");
    QTest::qWait(300);
    EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
    player.Stop();
}

// Three short tracks through the real control and the real timer: each plays
// in turn and the player comes to rest after the last.
TEST(PlayerReal, PlaysAPlaylistThroughAndStopsAfterTheLast) {
    testmedia::TempDir dir;
    GstMediaPlayer player("fakesink sync=true");
    FakeDesktop desk;
    frmMain w(player, desk);
    for (const char* name : {"one", "two", "three"}) {
        w.playList.addItem(QString::fromStdString(testmedia::MakeToneMp3(
            dir.Path(), std::string(name) + ".mp3",
            {"-b", "128", "--cbr", "--id3v1-only", "--tt", name, "--ta", "Tones"},
            {.seconds = 2.1, .rate = 44100, .channels = 2})));
    }
    // Which track the player showed each time the current time changed.
    std::vector<std::pair<std::string, std::string>> seen;
    QObject::connect(&w.lblCurrentTime, &Label::changed, [&](const QString& time) {
        seen.emplace_back(w.lblSongName.toStdString(), time.toStdString());
    });
    int started = 0;
    QObject::connect(&w, &frmMain::announcing, [&] { ++started; });

    QElapsedTimer clock;
    clock.start();
    w.SetListIndex(0);
    w.PlayCommand();
    while (w.scrollSetter.isActive() && clock.elapsed() < 14000) QTest::qWait(20);
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, 12000) << "ms";

    EXPECT_EQ(started, 3);
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_NE(
            std::find(seen.begin(), seen.end(), std::pair<std::string, std::string>(name, "00:01")),
            seen.end())
            << name << " never showed 00:01";
    }
    // The idle display.
    EXPECT_EQ(w.lblSongInfo.text(), "");
    EXPECT_EQ(w.txtBiteRate.text(), "");
    EXPECT_EQ(w.txtFrequency.text(), "");
    EXPECT_EQ(w.txtMode.text(), "");
    EXPECT_EQ(w.lblCurrentTime.text(), "00:00");
    EXPECT_EQ(w.lblDurationTime.text(), "00:00");
    EXPECT_EQ(w.scrollPos.value(), 0);
    EXPECT_FALSE(w.scrollPos.isEnabled());
    EXPECT_FALSE(w.scrollSetter.isActive());
    EXPECT_EQ(w.ListIndex(), 2);
    EXPECT_NE(player.GetState(), MediaPlayer::kPlaying);
}

}  // namespace
}  // namespace vesk
