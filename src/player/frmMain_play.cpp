// The Open command and the play command: the one way into playback.

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "PlaylistPaths.h"
#include "TimeText.h"
#include "TrackFacts.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {

namespace {

// The play command absorbs the failure of each of its steps and goes on with
// the next one: a file the control cannot open must not stop the labels, the
// timer and the announcement from being set as far as they can be.
template <typename Step>
void Absorb(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void frmMain::OpenCommand() {
    ++playRun_;  // a play command still waiting for its load is over
    // The playlist is emptied before the dialog opens, whatever the user does then.
    playList.clear();
    const QString path = desktop.GetOpenFileName(QStringLiteral("Select File To Open"),
                                                 QStringLiteral("MP3 Files (*.mp3)"));
    if (path.isEmpty()) return;  // cancelled: a playing track plays on
    playList.addItem(path);
    SetListIndex(0);
    PlayCommand();
}

void frmMain::PlayCommand() { PlayPassingOver(0, false, &frmMain::ShowUnplayable); }

void frmMain::PlayPassingOver(int step, bool wraps, void (frmMain::*unplayable)()) {
    const unsigned run = ++playRun_;
    ClearTrackTexts();
    if (ListIndex() == -1) {
        desktop.ShowMessage(Desktop::Icon::Warning,
                            QStringLiteral("Select A File From The Playlist To Play"),
                            QStringLiteral("Error"));
        MediaPlayer1.Stop();
        scrollSetter.stop();
        scrollPos.setEnabled(false);
        lblCurrentTime.SetText({});
        lblDurationTime.SetText({});
        lblSongName.clear();
        lblArtist.clear();
        Announce();
        emit trackChanged();
        emit playbackStateChanged();
        return;
    }

    // A failure to read the state counts as paused, as the resume is the
    // path that touches the least.
    bool paused = true;
    Absorb([&] { paused = MediaPlayer1.GetState() == MediaPlayer::kPaused; });
    if (paused) {
        // Resume the paused track at its place, whatever is selected.
        Absorb([&] { MediaPlayer1.Play(); });
        ShowPlaying(false);
        return;
    }
    // The rest of the command once the control has answered the load.
    QPointer<frmMain> self(this);
    LoadSelected(step, wraps, 1, [self, run, unplayable](bool opened) {
        if (!self || run != self->playRun_) return;  // a newer command came first
        if (!opened) {
            (self->*unplayable)();
        } else if (self->StartLoaded()) {
            self->ShowPlaying(true);
        }
    });
}

// The first steps of the play command's course for a track: the beep, and the
// tag window's texts of the track before gone.
void frmMain::ClearTrackTexts() {
    desktop.Beep();
    frmID3Tag& tag = ID3Tag();
    tag.txtArtist.clear();
    tag.txtTitle.clear();
    tag.txtAlbum.clear();
    tag.txtYear.clear();
    tag.txtComment.clear();
}

// The loaded track's facts and texts, and its start; false when the file is not
// there to play after all (nothing starts, nothing is announced).
bool frmMain::StartLoaded() {
    if (!ShowLoadedTrack()) {
        // Nothing to play: no start, no announcement. The control has let go of
        // the track it had.
        emit trackChanged();
        emit playbackStateChanged();
        return false;
    }
    Absorb([&] { MediaPlayer1.Play(); });
    return true;
}

// The loaded track's header, tag texts and song line; false when its file is not
// there (the tag window's status says so).
bool frmMain::ShowLoadedTrack() {
    frmID3Tag& tag = ID3Tag();
    {
        std::string path;
        Absorb([&] { path = MediaPlayer1.GetFileName(); });
        TrackFacts facts(readers_, path);  // one open of the file for all it tells
        ShowHeaderInfo(facts);
        const TagInfo info = facts.ID3Tag();
        if (info.status == kStatusNoFileName || info.status == kStatusNotFound) {
            tag.lblStatus.SetText(FromUtf8(info.status));
            return false;
        }
        std::optional<TagInfo> texts;
        if (info.status == kStatusTooShort || info.status == kStatusNoTag) {
            // The status tells about the ID3v1 tag; most files carry their
            // texts in an ID3v2 or APE tag instead, and those are shown where
            // an ID3v1 tag's would be.
            tag.lblStatus.SetText(FromUtf8(info.status));
            texts = facts.OtherTag();
        } else {
            // A field the ID3v1 tag filled may be a tagger's cut copy of the
            // ID3v2 or APE text beside it: then the whole text is shown.
            texts = info.filled ? WholeTexts(info, facts.OtherTag()) : info;
        }
        if (texts) {
            tag.txtTitle.setText(FromUtf8(texts->title));
            lblSongName = FromUtf8(texts->title);
            tag.txtArtist.setText(FromUtf8(texts->artist));
            lblArtist = FromUtf8(texts->artist);
            tag.txtAlbum.setText(FromUtf8(texts->album));
            tag.txtYear.setText(FromUtf8(texts->year));
            tag.txtComment.setText(FromUtf8(texts->comment));
            lblSongInfo.SetText(lblArtist + QStringLiteral(" - ") + lblSongName);
        } else {
            // A file without any tag is still music: name the track after
            // its file, and play it.
            // A line break in the name shows as a mark, on one line.
            const QString name = MarkControls(
                QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).completeBaseName());
            lblSongName = name;
            lblArtist.clear();
            lblSongInfo.SetText(name);
        }
    }
    return true;
}

// The playing display: the length, the ticking position, the announcement.
void frmMain::ShowPlaying(bool loaded) {
    ShowDuration();
    if (!scrollSetter.isActive())
        scrollSetter.start();  // switch on; a running timer keeps its beat
    scrollPos.setEnabled(true);
    Absorb([&] { Announce(); });
    if (loaded) UpdateNextHint();  // the load forgot the one it had
    if (loaded) emit trackChanged();
    emit playbackStateChanged();
}

// Loads the selected entry, passing over the ones the control cannot open, and
// tells `done` whether one opened. A control that answers a load at once goes
// round the loop here (a long run of bad entries never deepens the stack); one
// that answers later comes back through its answer.
void frmMain::LoadSelected(int step, bool wraps, int tried, std::function<void(bool)> done) {
    const unsigned run = playRun_;
    QPointer<frmMain> self(this);
    for (;; ++tried) {
        const std::string entry = EntryPath(ListIndex());
        Absorb([&] { MediaPlayer1.SetStartOnLoad(false); });
        const auto inCall = std::make_shared<bool>(true);
        const auto answeredInCall = std::make_shared<bool>(false);
        Absorb([&] {
            MediaPlayer1.LoadThen(entry, [=] {
                if (*inCall) {
                    *answeredInCall = true;
                    return;
                }
                if (!self || run != self->playRun_) return;
                if (self->AfterLoad(step, wraps, tried, done))
                    self->LoadSelected(step, wraps, tried + 1, done);
            });
        });
        *inCall = false;
        if (!*answeredInCall) return;  // the answer comes later
        if (!AfterLoad(step, wraps, tried, done)) return;
    }
}

// After a load: only a control that says it holds nothing has refused the file;
// any other failure the command absorbs and goes on with what it has. A refused
// entry is passed over for the next one in the step's direction, at most once
// each. True when the next entry is selected to be tried; otherwise `done` is
// told whether one opened.
bool frmMain::AfterLoad(int step, bool wraps, int tried, const std::function<void(bool)>& done) {
    bool opened = true;
    Absorb([&] { opened = MediaPlayer1.GetState() != MediaPlayer::kNothingOpen; });
    const int n = playList.count();
    const int next = ListIndex() + step;
    const bool inList = next >= 0 && next < n;
    if (!opened && step != 0 && tried < n && (inList || wraps)) {
        SetListIndex((next + n) % n);
        return true;
    }
    done(opened);  // opened, or a user's own choice, or one round done
    return false;
}

void frmMain::UpdateNextHint() {
    const int i = ListIndex();
    const std::string next = i == playList.count() - 1 ? std::string() : EntryPath(i + 1);
    Absorb([&] { MediaPlayer1.SetNextFileName(next); });
}

void frmMain::ShowUnplayable() {
    // Nothing plays now (the load replaced what played): the stopped player's
    // display, so no label names the track before, and why in the tag window
    // and on the song line, where it is seen while the tag window is hidden.
    std::string path;
    Absorb([&] { path = MediaPlayer1.GetFileName(); });
    StopCommand();
    const std::string status = TrackFacts(readers_, path).ID3Tag().status;
    const QString why = status == kStatusNoFileName || status == kStatusNotFound
                            ? FromUtf8(status)
                            : QString::fromLatin1(kStatusCannotPlay);
    ID3Tag().lblStatus.SetText(why);
    lblSongInfo.SetText(why);
}

void frmMain::ShowHeaderInfo(TrackFacts& facts) {
    const std::optional<HeaderInfo> header = facts.MP3Header();
    if (!header) return;  // unreadable: the labels keep their text
    txtBiteRate.SetText(FromUtf8(header->bitrate));
    txtFrequency.SetText(FromUtf8(header->frequency));
    txtMode.SetText(FromUtf8(header->mode));
}

void frmMain::ShowDuration() {
    try {
        lblDurationTime.SetText(FromUtf8(TimeText(MediaPlayer1.GetDuration())));
    } catch (const std::exception&) {
    }
}

}  // namespace vesk
