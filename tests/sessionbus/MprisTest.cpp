// The media-player interface over the window's commands, without a bus: what
// each method does to the player, and the volume scale. The real binary on a
// session bus is MprisReal.sh.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>

#include "BusDaemon.h"
#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "Media.h"
#include "Mpris.h"
#include "frmMain.h"

namespace vesk {
namespace {

TEST(MprisVolume, SliderDecibelsAndLinearGainMapBothWays) {
    const struct {
        int slider;
        double gain;
    } points[] = {{0, 1.0}, {-2000, 0.1}, {-4000, 0.01}, {-602, 0.5}, {-1000, 0.316}};
    for (const auto& p : points) {
        EXPECT_NEAR(Mpris::GainFromSlider(p.slider), p.gain, 0.001) << p.slider;
        EXPECT_EQ(Mpris::SliderFromGain(Mpris::GainFromSlider(p.slider)), p.slider);
    }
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
    }
    static TrackFactsReaders Titles() {
        TrackFactsReaders readers;
        readers.readID3Tag = [](const std::string& path) {
            TagInfo tag;
            tag.title = path.substr(path.size() - 5, 1) == "a" ? "Title A" : "Title B";
            tag.artist = "Artist";
            return tag;
        };
        return readers;
    }
    // The calls wait in a queue until the event loop runs it.
    void Settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mpris.HasQueued(); }, 5000));
    }
    void Playing() {
        w.PlayCommand();
        player.calls.clear();
        ASSERT_EQ(mpris.PlaybackStatus(), "Playing");
    }

    QTemporaryDir dir;
    FakeMediaPlayer player;
    FakeDesktop desktop;
    frmMain w{player, desktop, nullptr, dir.path(), Titles()};
    Mpris mpris{w, QDBusConnection(QStringLiteral("no bus here"))};
};

TEST_F(MprisCommands, WithoutABusNothingIsRegisteredAndTheCommandsStillWork) {
    EXPECT_TRUE(mpris.ServiceName().isEmpty());
    mpris.Play();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title A");
}

// Play and Pause change nothing when the player already is where they lead;
// the play command would restart the track, the pause toggle resume it.
TEST_F(MprisCommands, PlayAndPauseLeadToTheirStateAndPlayPauseToggles) {
    Playing();
    const int beeps = desktop.beeps;
    mpris.Play();
    Settle();
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(desktop.beeps, beeps) << "the play command ran";

    mpris.Pause();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.Pause();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.PlayPause();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
    mpris.PlayPause();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Paused");
    mpris.Play();  // resumes, as the play command does with a paused track
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");

    mpris.Stop();
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Stopped");
    mpris.PlayPause();  // nothing loaded to toggle: the play command starts one
    Settle();
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");
}

TEST_F(MprisCommands, NextAndPreviousMoveThroughThePlaylistAndTheTrackIdFollows) {
    Playing();
    const auto id = [&] {
        return mpris.Metadata().value("mpris:trackid").value<QDBusObjectPath>();
    };
    const QDBusObjectPath first = id();
    mpris.Next();
    Settle();
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title B");
    EXPECT_NE(id(), first);
    mpris.Previous();
    Settle();
    EXPECT_EQ(mpris.Metadata().value("xesam:title").toString(), "Title A");
}

TEST_F(MprisCommands, SeekStaysWithinTheTrackAndSetPositionIgnoresAStaleTrack) {
    player.duration = 100;
    Playing();
    player.position = 10;
    mpris.Seek(5'000'000);
    Settle();
    EXPECT_DOUBLE_EQ(player.position, 15);
    mpris.Seek(-60'000'000);
    Settle();
    EXPECT_DOUBLE_EQ(player.position, 0);
    mpris.Seek(500'000'000);
    Settle();
    EXPECT_DOUBLE_EQ(player.position, 100) << "beyond the end: the end, as the seek bar's";

    const QDBusObjectPath current =
        mpris.Metadata().value("mpris:trackid").value<QDBusObjectPath>();
    mpris.SetPosition(current, 42'000'000);
    Settle();
    EXPECT_DOUBLE_EQ(player.position, 42);
    player.calls.clear();
    mpris.SetPosition(QDBusObjectPath("/org/vesk/Track/999"), 7'000'000);
    Settle();
    mpris.SetPosition(current, 101'000'000);
    Settle();
    mpris.SetPosition(current, -1);
    Settle();
    EXPECT_TRUE(player.calls.empty()) << player.calls.front();

    w.StopCommand();  // the seek bar is off: so is seeking
    mpris.Seek(1'000'000);
    Settle();
    EXPECT_TRUE(player.calls.empty() || player.calls.back() != "SetPosition(1)");
    EXPECT_FALSE(mpris.CanSeek());
}

TEST_F(MprisCommands, VolumeMovesTheSliderAndReachesThePlayerInBetweenToo) {
    mpris.SetVolume(0.5);
    EXPECT_EQ(w.scrollVolume.value(), -602);
    EXPECT_EQ(player.calls.back(), "SetVolume(-602)");
    EXPECT_NEAR(mpris.Volume(), 0.5, 0.001);
    mpris.SetVolume(0);
    EXPECT_EQ(w.scrollVolume.value(), -4000);
    EXPECT_EQ(player.calls.back(), "SetVolume(-4000)");
    emit w.scrollVolume.Scroll(-2000);  // a drag, before its release
    EXPECT_NEAR(mpris.Volume(), 0.1, 0.001);
}

TEST_F(MprisCommands, OpenUriAddsALocalFileAndPlaysItAndRefusesAnythingElse) {
    const QString c = dir.filePath("c.mp3");
    QFile(c).open(QIODevice::WriteOnly);
    EXPECT_TRUE(mpris.OpenUri(QUrl::fromLocalFile(c).toString()));
    Settle();
    EXPECT_EQ(w.playList.count(), 3);
    EXPECT_EQ(w.ListIndex(), 2);
    EXPECT_EQ(player.fileName, c.toStdString());
    EXPECT_EQ(mpris.PlaybackStatus(), "Playing");

    for (const QString& uri : {QString("http://example.invalid/x.mp3"),
                               QUrl::fromLocalFile(dir.filePath("missing.mp3")).toString(),
                               QUrl::fromLocalFile(dir.path()).toString(), QString(""),
                               "file://" + QString(10'000'000, 'a')})
        EXPECT_FALSE(mpris.OpenUri(uri)) << uri.left(100).toStdString();
    EXPECT_EQ(w.playList.count(), 3);

    // This machine by name, and a name that is no UTF-8, percent-encoded
    // byte for byte.
    EXPECT_TRUE(mpris.OpenUri("file://localhost" + QUrl::fromLocalFile(c).path()));
    Settle();
    EXPECT_EQ(player.fileName, c.toStdString());
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xE9.mp3";
    {
        std::FILE* f = std::fopen(latin1.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_TRUE(mpris.OpenUri("file://" + QString::fromLatin1(latin1.toPercentEncoding("/"))));
    Settle();
    EXPECT_EQ(player.fileName, latin1.toStdString());
    EXPECT_EQ(w.EntryPath(w.ListIndex()), latin1.toStdString());
    EXPECT_EQ(mpris.Metadata().value("xesam:url").toString(),
              "file://" + QString::fromLatin1(latin1.toPercentEncoding("/")))
        << "the address names the very file";
    std::remove(latin1.constData());
}

// What a media widget listening on the bus hears.
class Listener : public QObject {
    Q_OBJECT

public:
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

public slots:
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == "org.mpris.MediaPlayer2.Player") changes.push_back(changed);
    }
    void Seeked(qlonglong position) { seeks.push_back(position); }
};

// The service on a bus daemon of the test's own, the window driven as the
// user drives it; every way a change can come must be told on the bus.
class MprisOnABus : public MprisCommands {
protected:
    void SetUp() override {
        // The test ticks by hand: a real tick would look for changes too and
        // hide a way in that is not watched.
        w.scrollSetter.setInterval(3'600'000);
        const std::string socket = busDir.File("bus");
        daemon = std::make_unique<testmedia::BusDaemon>(socket);
        ASSERT_TRUE(daemon->WaitUntilUp());
        const QString address = daemon->address;
        service = std::make_unique<Mpris>(w, QDBusConnection::connectToBus(address, "service"));
        ASSERT_EQ(service->ServiceName(), "org.mpris.MediaPlayer2.vesk");
        QDBusConnection bus = QDBusConnection::connectToBus(address, "listener");
        ASSERT_TRUE(bus.connect({}, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &listener,
                                SLOT(Changed(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(bus.connect({}, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                "Seeked", &listener, SLOT(Seeked(qlonglong))));
    }
    void TearDown() override {
        service.reset();
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("listener");
    }
    // The next change heard; an empty map when none comes.
    QVariantMap Heard() {
        if (!QTest::qWaitFor([&] { return !listener.changes.empty(); }, 3000)) return {};
        QVariantMap m = listener.changes.front();
        listener.changes.erase(listener.changes.begin());
        return m;
    }
    static QString Title(const QVariantMap& m) {
        return qdbus_cast<QVariantMap>(m.value("Metadata")).value("xesam:title").toString();
    }

    testmedia::TempDir busDir;
    std::unique_ptr<testmedia::BusDaemon> daemon;
    std::unique_ptr<Mpris> service;
    Listener listener;
};

TEST_F(MprisOnABus, ButtonsMenuTickAndSlidersAreEachToldOnce) {
    w.cmdPlay.click();  // a track starts: its status and its name together
    QVariantMap m = Heard();
    EXPECT_EQ(m.value("PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(Title(m), "Title A");
    EXPECT_TRUE(m.value("CanSeek").toBool());

    w.cmdPause.click();
    EXPECT_EQ(Heard(), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    w.mnuPause.trigger();  // the menu, as the tray opens it
    EXPECT_EQ(Heard(), (QVariantMap{{"PlaybackStatus", "Playing"}}));

    player.EndStream();  // A plays to its end, and B follows from the control's end of stream
    m = Heard();
    EXPECT_EQ(Title(m), "Title B");
    EXPECT_FALSE(m.contains("PlaybackStatus")) << "no passing Stopped between two tracks";

    w.mnuNext.trigger();
    m = Heard();
    EXPECT_EQ(Title(m), "Title A");
    EXPECT_FALSE(m.contains("PlaybackStatus")) << "no passing Stopped between two tracks";

    emit w.scrollVolume.Scroll(-2000);  // dragging the volume thumb
    m = Heard();
    EXPECT_NEAR(m.value("Volume").toDouble(), 0.1, 0.001);

    player.position = 30;
    emit w.scrollPos.Scroll(30);  // dragging the seek bar
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.seeks.empty(); }, 3000));
    EXPECT_EQ(listener.seeks.front(), 30'000'000);

    // The last track plays to its end, seen by the tick where no end of stream
    // came, and the player stops.
    w.mnuNext.trigger();
    EXPECT_EQ(Title(Heard()), "Title B");
    player.state = MediaPlayer::kStopped;
    w.scrollSetter_Timer();
    m = Heard();
    EXPECT_EQ(m.value("PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(m.value("CanSeek").toBool());

    QTest::qWait(50);
    EXPECT_TRUE(listener.changes.empty()) << "told twice";
}

}  // namespace
}  // namespace vesk

#include "MprisTest.moc"
