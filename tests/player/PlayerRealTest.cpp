// The player window over the real engine process and the real readers, in-process
// (offscreen), playing MP3 files made for the test.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "HeardFile.h"
#include "Media.h"
#include "MediaTestSupport.h"
#include "Mpris.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {
namespace {

using mediatest::WaitUntil;

// The play command as the Play button gives it. The engine answers the load later,
// and the window starts the track then: this waits until it has announced it.
void PlayAndWait(frmMain& w) {
    int announced = 0;
    const auto counting = QObject::connect(&w, &frmMain::announcing, [&] { ++announced; });
    w.PlayCommand();
    EXPECT_TRUE(WaitUntil([&] { return announced > 0; }, 5000)) << "never started";
    QObject::disconnect(counting);
}

TEST(PlayerReal, PlayCommandShowsTheFilesFactsTagSongLineAndDuration) {
    testmedia::TempDir dir;
    const std::string path = testmedia::MakeToneMp3(
        dir.Path(), "tone.mp3",
        {"-b", "160", "-m", "j", "--cbr", "--id3v1-only", "--tt", "Sine", "--ta", "Tester", "--tl",
         "Tones", "--ty", "2024", "--tc", "made here"},
        {.seconds = 2.2, .rate = 48000, .channels = 2});
    EngineMediaPlayer player(mediatest::kRealTimeSink);
    FakeDesktop desk;
    frmMain w(player, desk);
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    PlayAndWait(w);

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
    EngineMediaPlayer player(mediatest::kRealTimeSink);
    FakeDesktop desk;
    frmMain w(player, desk);
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    PlayAndWait(w);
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
    EngineMediaPlayer player(mediatest::kRealTimeSink);
    FakeDesktop desk;
    frmMain w(player, desk);
    Mpris mpris(w, QDBusConnection(QStringLiteral("no bus here")));
    w.playList.addItem(QString::fromStdString(path));
    w.SetListIndex(0);
    PlayAndWait(w);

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

// lame writes a 30-byte ID3v1 copy beside its ID3v2 tag when the texts are
// longer: the window shows the whole texts where the copy is their cut
// beginning, and the copy where the tagger wrote something else into it.
TEST(PlayerReal, LongTextsFromATaggerShowWhole) {
    testmedia::TempDir dir;
    const std::string title = "A Very Long Title With Many Words, Far Beyond Thirty Bytes";
    const std::string album = "Café del Mar, Volumen Dos (Edición Especial)";
    struct Row {
        const char* name;
        std::vector<std::string> tags;  // lame's options
        std::string title, artist, album;
    };
    const Row rows[] = {
        {"cut copies",
         {"--tt", title, "--ta", "Some Artist", "--tl", album},
         title,
         "Some Artist",
         album},
        // lame writes "?" for what Latin-1 cannot hold: the copy is no cut of
        // the whole, and stays.
        {"a copy with other letters",
         {"--tt", "Звезда по имени Солнце (Remastered 2024)", "--ta", "Кино"},
         "?????? ?? ????? ?????? (Remast",
         "????",
         ""},
    };
    EngineMediaPlayer player(mediatest::kRealTimeSink);
    FakeDesktop desk;
    frmMain w(player, desk);
    for (const Row& r : rows) {
        std::vector<std::string> options = {"-b", "128", "--cbr"};
        options.insert(options.end(), r.tags.begin(), r.tags.end());
        const std::string path = testmedia::MakeToneMp3(dir.Path(), std::string(r.name) + ".mp3",
                                                        options, {.seconds = 1});
        w.playList.clear();
        w.playList.addItem(QString::fromStdString(path));
        w.SetListIndex(0);
        PlayAndWait(w);
        frmID3Tag& t = w.ID3Tag();
        EXPECT_EQ(t.lblStatus.text(), "") << r.name;
        EXPECT_EQ(t.txtTitle.text().toStdString(), r.title) << r.name;
        EXPECT_EQ(t.txtArtist.text().toStdString(), r.artist) << r.name;
        EXPECT_EQ(t.txtAlbum.text().toStdString(), r.album) << r.name;
        EXPECT_EQ(w.lblSongInfo.text().toStdString(), r.artist + " - " + r.title) << r.name;
    }
    player.Stop();
}

// Three tracks whose lengths round down, to even and up (2.3, 2.5 and 2.7 s) play
// through the engine and the window's auto-advance into a WAV file written in real
// time: each is heard to its end, the next one follows at once, and the player
// comes to rest after the last one has been heard. Each track has a tone of its
// own, which tells where it begins in what was heard.
TEST(PlayerReal, PlaysAPlaylistThroughEachTrackToItsEndAndStopsAfterTheLast) {
    testmedia::TempDir dir;
    testmedia::HeardFile heardFile(dir.File("heard.raw"), 44100);
    EngineMediaPlayer player(heardFile.Sink());
    FakeDesktop desk;
    frmMain w(player, desk);
    struct Track {
        std::string name;
        double seconds, hz;
    };
    const std::vector<Track> tracks = {{"one", 2.3, 500}, {"two", 2.5, 1000}, {"three", 2.7, 2000}};
    for (const Track& t : tracks) {
        w.playList.addItem(QString::fromStdString(testmedia::MakeToneMp3(
            dir.Path(), t.name + ".mp3",
            {"-b", "128", "--cbr", "--id3v1-only", "--tt", t.name, "--ta", "Tones"},
            {.seconds = t.seconds, .rate = 44100, .channels = 2, .hz = t.hz})));
    }
    // Which track the player showed each time the current time changed.
    std::vector<std::pair<std::string, std::string>> seen;
    QObject::connect(&w.lblCurrentTime, &Label::changed, [&](const QString& time) {
        seen.emplace_back(w.lblSongName.toStdString(), time.toStdString());
    });
    int started = 0;
    std::vector<double> announcedAt;
    QObject::connect(&w, &frmMain::announcing, [&] {
        ++started;
        announcedAt.push_back(testmedia::SteadySeconds());
    });
    double restedAt = 0;
    QObject::connect(&w.lblSongInfo, &Label::changed, [&](const QString& text) {
        if (text.isEmpty()) restedAt = testmedia::SteadySeconds();
    });

    QElapsedTimer clock;
    clock.start();
    w.SetListIndex(0);
    w.PlayCommand();
    ASSERT_TRUE(WaitUntil([&] { return started > 0; }, 5000)) << "the first track never started";
    ASSERT_TRUE(WaitUntil([&] { return !w.scrollSetter.isActive(); }, 20000, 20))
        << "still playing after " << clock.elapsed() << " ms";

    const testmedia::Wav out = heardFile.Finish();
    std::vector<double> tones;
    for (const Track& t : tracks) tones.push_back(t.hz);
    std::vector<std::size_t> starts = testmedia::ToneStarts(out.channels.at(0), out.rate, tones);
    ASSERT_EQ(starts.size(), tracks.size()) << "heard " << out.Seconds() << " s";
    starts.push_back(out.channels[0].size());
    std::vector<testmedia::HeardFile::Heard> heard;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const double from = double(starts[i]) / out.rate, to = double(starts[i + 1]) / out.rate;
        EXPECT_NEAR(to - from, tracks[i].seconds, 0.02) << tracks[i].name;
        heard.push_back(heardFile.HeardAt(from, to));
        if (i > 0) {
            // The next track starts from the end of stream, not from the next tick
            // up to a second later. Generous: a loaded machine prerolls slowly.
            EXPECT_LT(heard[i].first - heard[i - 1].end, 0.25)
                << "silence after " << tracks[i - 1].name;
        }
    }
    EXPECT_GT(restedAt, heard.back().end - 0.02) << "stopped before the end was heard";
    EXPECT_LT(restedAt, heard.back().end + 0.25);

    EXPECT_EQ(started, 3);
    // The window moves on as the next track is heard: not when the engine has
    // read the last one ahead (a second early), nor a tick late.
    ASSERT_EQ(announcedAt.size(), tracks.size());
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        EXPECT_GT(announcedAt[i], heard[i].first - 0.25) << tracks[i].name;
        EXPECT_LT(announcedAt[i], heard[i].first + 0.25) << tracks[i].name;
    }
    // Each track's own time moves on under its name. The once-a-second tick reads
    // the position at about 1 s and 2 s into a track, a little either side of the
    // whole second: so 00:01 is shown by every track of 2 s or more, 00:02 not.
    for (const Track& t : tracks) {
        EXPECT_NE(std::find(seen.begin(), seen.end(),
                            std::pair<std::string, std::string>(t.name, "00:01")),
                  seen.end())
            << t.name << " never showed 00:01";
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
    EXPECT_EQ(w.ListIndex(), 2);
    EXPECT_NE(player.GetState(), MediaPlayer::kPlaying);
}

}  // namespace
}  // namespace vesk
