// The control going on into the next entry without a gap: the window shows it as
// it shows a track its own end-of-track course started, in the same steps and
// order, and commands nothing of the control.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {
namespace {

// Every visible change of the window and every signal it raises, in order.
struct Watched {
    FakeDesktop desk;
    FakeMediaPlayer player;
    std::unique_ptr<frmMain> w;
    std::vector<std::string> seen;

    Watched() {
        TrackFactsReaders readers;
        readers.readID3Tag = [](const std::string& path) {
            TagInfo t;
            t.title = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
            t.artist = "Artist";
            t.album = "Album of " + t.title;
            return t;
        };
        readers.readMP3Header = [](const std::string& path) {
            return std::optional<HeaderInfo>(HeaderInfo{
                path.find("/b") != std::string::npos ? "192" : "128", "44100", "Stereo"});
        };
        player.durationsOnLoad = {200, 180};
        w = std::make_unique<frmMain>(player, desk, nullptr, QString(), readers);
        for (const char* p : {"/m/a.mp3", "/m/b.mp3"}) w->playList.addItem(p);
        const auto note = [this](const char* what, const QString& text) {
            seen.push_back(std::string(what) + " " + text.toStdString());
        };
        const std::pair<const char*, Label*> labels[] = {
            {"song line", &w->lblSongInfo},  {"time", &w->lblCurrentTime},
            {"length", &w->lblDurationTime}, {"bitrate", &w->txtBiteRate},
            {"frequency", &w->txtFrequency}, {"mode", &w->txtMode}};
        for (const auto& [name, label] : labels) {
            QObject::connect(label, &Label::changed, [=](const QString& t) { note(name, t); });
        }
        frmID3Tag& tag = w->ID3Tag();
        for (QLineEdit* e : {&tag.txtTitle, &tag.txtArtist, &tag.txtAlbum}) {
            QObject::connect(e, &QLineEdit::textChanged, [=](const QString& t) { note("tag", t); });
        }
        QObject::connect(w.get(), &frmMain::announcing,
                         [=, this] { note("announcing", w->lblSongName + " by " + w->lblArtist); });
        QObject::connect(w.get(), &frmMain::trackChanged, [=, this] { note("track changed", {}); });
        QObject::connect(w.get(), &frmMain::playbackStateChanged,
                         [=, this] { note("state changed", {}); });
    }
    // The first entry plays; what the window showed and the control was told so
    // far is forgotten.
    void PlayFirst() {
        w->SetListIndex(0);
        w->PlayCommand();
        player.position = 150;
        w->scrollSetter_Timer();
        seen.clear();
        player.calls.clear();
        desk.beeps = 0;
    }
    std::vector<std::string> After() const {
        std::vector<std::string> all = seen;
        all.push_back("selected " + std::to_string(w->ListIndex()));
        all.push_back("beeps " + std::to_string(desk.beeps));
        all.push_back(std::string("seek bar ") + (w->scrollPos.isEnabled() ? "on " : "off ") +
                      std::to_string(w->scrollPos.value()) + " of " +
                      std::to_string(w->scrollPos.maximum()));
        all.push_back(std::string("timer ") + (w->scrollSetter.isActive() ? "on" : "off"));
        all.push_back("next named " + player.nextFileName);
        return all;
    }
};

TEST(NextTrack, ShownAsTheEndOfTrackCourseShowsTheTrackItStarts) {
    Watched ended;
    ended.PlayFirst();
    ended.player.EndStream();  // the window's own course loads and plays the next entry

    Watched handedOver;
    handedOver.PlayFirst();
    EXPECT_EQ(handedOver.player.nextFileName, "/m/b.mp3") << "the control was told what follows";
    handedOver.player.HandOver();

    EXPECT_EQ(handedOver.After(), ended.After());
    EXPECT_EQ(handedOver.w->ID3Tag().txtAlbum.text(), "Album of b");
    EXPECT_EQ(handedOver.w->lblDurationTime.text(), "03:00");
    EXPECT_EQ(ended.player.calls, (std::vector<std::string>{"Stop", "SetStartOnLoad(false)",
                                                            "SetFileName(/m/b.mp3)", "Play"}));
    EXPECT_TRUE(handedOver.player.calls.empty()) << "the control plays it already";
    EXPECT_EQ(handedOver.player.state, MediaPlayer::kPlaying);
}

}  // namespace
}  // namespace vesk
