// The media-player interface over the window's commands, without a bus: what
// each method does to the player, and the volume scale. The real binary on a
// session bus is MprisReal.sh.

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <cmath>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "Mpris.h"
#include "frmMain.h"

namespace vesk {
namespace {

// The slider counts hundredths of a decibel, so the gain is 10^(slider / 2000): -2000 is -20 dB,
// or 0.1.
TEST(MprisVolume, SliderDecibelsAndLinearGainMapBothWays) {
    const struct {
        int slider;
        double gain;
    } points[] = {{0, 1.0}, {-2000, 0.1}, {-4000, 0.01}, {-602, 0.5}, {-1000, 0.316}};
    for (const auto& p : points) {
        EXPECT_NEAR(Mpris::GainFromSlider(p.slider), p.gain, 0.001) << p.slider;
        // The unrounded gain is mapped back, not the table's: 2000 * log10(0.316) is about -1000.6
        // and would miss -1000.
        EXPECT_EQ(Mpris::SliderFromGain(Mpris::GainFromSlider(p.slider)), p.slider);
    }
    // Gains whose logarithm is out of range or undefined must still land on the slider: 0.001
    // would be -6000 and stops at -4000.
    const struct {
        const char* name;
        double gain;
        int slider;
    } clamped[] = {{"silence", 0.0, -4000},   {"below the slider's end", 0.001, -4000},
                   {"negative", -1.0, -4000}, {"not a number", std::nan(""), -4000},
                   {"above full", 1.5, 0},    {"infinite", INFINITY, 0}};
    for (const auto& c : clamped) EXPECT_EQ(Mpris::SliderFromGain(c.gain), c.slider) << c.name;
}

class MprisCommands : public ::testing::Test {
protected:
    MprisCommands() {
        for (const char* name : {"a.mp3", "b.mp3"}) {
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(256, '\0'));
            w.playList.addItem(dir.filePath(name));
        }
        w.SetListIndex(0);
        // Replaces the tag reader, as the files hold only zeros. The fifth character from the end
        // of "a.mp3" is the "a", so the title tells which track is loaded. The status stays empty,
        // which means a tag was found.
        w.readID3Tag = [](const std::string& path) {
            TagInfo tag;
            tag.title = path.substr(path.size() - 5, 1) == "a" ? "Title A" : "Title B";
            tag.artist = "Artist";
            return tag;
        };
    }
    // Clears the recorded calls after starting, so that a test sees only what its own commands
    // send to the player.
    void Playing() {
        w.PlayCommand();
        player.calls.clear();
        ASSERT_EQ(mpris.PlaybackStatus(), "Playing");
    }

    // The order matters: the window is built from the folder and both fakes, and mpris from the
    // window, so each must be declared before its user and is destroyed after it.
    QTemporaryDir dir;
    FakeMediaPlayer player;
    FakeDesktop desktop;
    frmMain w{player, desktop, nullptr, dir.path()};
    // No connection was opened under this name, so Qt hands back one that is not connected.
    Mpris mpris{w, QDBusConnection(QStringLiteral("no bus here"))};
};

TEST_F(MprisCommands, WithoutABusNothingIsRegisteredAndTheCommandsStillWork) {
    EXPECT_TRUE(mpris.ServiceName().isEmpty());
    mpris.Play();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title A");
}

// Play and Pause change nothing when the player already is where they lead;
// the play command would restart the track, the pause toggle resume it.
TEST_F(MprisCommands, PlayAndPauseLeadToTheirStateAndPlayPauseToggles) {
    Playing();
    const int beeps = desktop.beeps;
    mpris.Play();
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(desktop.beeps, beeps) << "the play command ran";

    mpris.Pause();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.Pause();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.PlayPause();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
    mpris.PlayPause();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.Play();  // resumes, as the play command does with a paused track
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");

    mpris.Stop();
    EXPECT_EQ(mpris.PlaybackStatus(), "Stopped");
    mpris.PlayPause();  // nothing loaded to toggle: the play command starts one
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
}

TEST_F(MprisCommands, NextAndPreviousMoveThroughThePlaylistAndTheTrackIdFollows) {
    Playing();
    // Reads the metadata anew at each call, so the id is that of the track current at that moment.
    const auto id = [&] {
        return mpris.Metadata().value("mpris:trackid").value<QDBusObjectPath>();
    };
    const QDBusObjectPath first = id();
    mpris.Next();
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title B");
    EXPECT_NE(id(), first);
    mpris.Previous();
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title A");
}

// Seek takes an offset and SetPosition a place, both in microseconds, while the fake player counts
// seconds: 10 s plus 5'000'000 gives 15.
TEST_F(MprisCommands, SeekStaysWithinTheTrackAndSetPositionIgnoresAStaleTrack) {
    player.duration = 100;
    Playing();
    player.position = 10;
    mpris.Seek(5'000'000);
    EXPECT_DOUBLE_EQ(player.position, 15);
    mpris.Seek(-60'000'000);
    EXPECT_DOUBLE_EQ(player.position, 0);
    mpris.Seek(500'000'000);
    EXPECT_DOUBLE_EQ(player.position, 100) << "beyond the end: the end, as the seek bar's";

    const QDBusObjectPath current =
        mpris.Metadata().value("mpris:trackid").value<QDBusObjectPath>();
    mpris.SetPosition(current, 42'000'000);
    EXPECT_DOUBLE_EQ(player.position, 42);
    player.calls.clear();
    // Another track's id, a place beyond the 100 s and one before the start: each is ignored,
    // where Seek would stop at the nearer end.
    mpris.SetPosition(QDBusObjectPath("/org/vesk/Track/999"), 7'000'000);
    mpris.SetPosition(current, 101'000'000);
    mpris.SetPosition(current, -1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(player.calls.empty()) << player.calls.front();

    w.StopCommand();  // the seek bar is off: so is seeking
    mpris.Seek(1'000'000);
    // Stopping may itself have called the player, so the list need not be empty here.
    EXPECT_TRUE(player.calls.empty() || player.calls.back() != "SetPosition(1)");
    EXPECT_FALSE(mpris.CanSeek());
}

TEST_F(MprisCommands, VolumeMovesTheSliderAndReachesThePlayerInBetweenToo) {
    // 2000 * log10(0.5) is about -602.06, rounded to -602.
    mpris.SetVolume(0.5);
    EXPECT_EQ(w.scrollVolume.value(), -602);
    EXPECT_EQ(player.calls.back(), "SetVolume(-602)");
    EXPECT_NEAR(mpris.Volume(), 0.5, 0.001);
    mpris.SetVolume(0);
    EXPECT_EQ(w.scrollVolume.value(), -4000);
    EXPECT_EQ(player.calls.back(), "SetVolume(-4000)");
    // Emitting the signal does not itself move the bar. A volume read from the bar's -4000 would
    // be 0.01, so Volume() has to follow the drag.
    emit w.scrollVolume.Scroll(-2000);  // a drag, before its release
    EXPECT_NEAR(mpris.Volume(), 0.1, 0.001);
}

TEST_F(MprisCommands, OpenUriAddsALocalFileAndPlaysItAndRefusesAnythingElse) {
    const QString c = dir.filePath("c.mp3");
    // An empty file is enough here. The temporary QFile closes it at the end of the statement.
    QFile(c).open(QIODevice::WriteOnly);
    EXPECT_TRUE(mpris.OpenUri(QUrl::fromLocalFile(c).toString()));
    EXPECT_EQ(w.playList.count(), 3);
    EXPECT_EQ(w.ListIndex(), 2);
    EXPECT_EQ(player.fileName, c.toStdString());
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");

    for (const QString& uri : {QString("http://example.invalid/x.mp3"),
                               QUrl::fromLocalFile(dir.filePath("missing.mp3")).toString(),
                               QUrl::fromLocalFile(dir.path()).toString(), QString("")})
        EXPECT_FALSE(mpris.OpenUri(uri)) << uri.toStdString();
    EXPECT_EQ(w.playList.count(), 3);
}

}  // namespace
}  // namespace vesk
