// Pause, Stop, Next, Previous; the once-a-second position tick, seeking and
// the end of a track.

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include "TimeText.h"
#include "frmMain.h"

namespace vesk {

void frmMain::PauseCommand() {
    if (MediaPlayer1.GetState() == MediaPlayer::kPaused)
        MediaPlayer1.Play();  // resumes where it was paused
    else
        MediaPlayer1.Pause();
    emit playbackStateChanged();
}

void frmMain::StopCommand() {
    ++playRun_;  // a play command still waiting for its load is over
    lblSongInfo.SetText({});
    MediaPlayer1.Stop();
    scrollSetter.stop();
    // Raises Change when the thumb was elsewhere; the end-of-track rule then
    // finds the value (0) below the maximum and does nothing.
    scrollPos.SetValue(0);
    scrollPos.setEnabled(false);
    lblDurationTime.SetText(QStringLiteral("00:00"));
    lblCurrentTime.SetText(QStringLiteral("00:00"));
    txtBiteRate.SetText({});
    txtFrequency.SetText({});
    txtMode.SetText({});
    lblSongName.clear();
    lblArtist.clear();
    emit trackChanged();
    emit playbackStateChanged();
}

void frmMain::NextCommand() {
    const int n = playList.count();
    if (n > 0) {
        const int i = ListIndex();
        SetListIndex(i >= n - 1 ? 0 : i + 1);  // after the last (or none) comes the first
    }
    PlayPassingOver(+1, true, &frmMain::ShowUnplayable);
}

void frmMain::PreviousCommand() {
    const int n = playList.count();
    const int i = ListIndex();
    SetListIndex(i > 0 ? i - 1 : n - 1);  // before the first (or none) comes the last
    PlayPassingOver(-1, true, &frmMain::ShowUnplayable);
}

void frmMain::ShowCurrentTime() {
    lblCurrentTime.SetText(QString::fromStdString(TimeText(MediaPlayer1.GetPosition())));
}

void frmMain::scrollSetter_Timer() {
    // However the tick ends (the end of a track, a control that fails), what
    // it reads may have moved on.
    struct Told {
        frmMain& w;
        ~Told() { emit w.positionChanged(); }
    } told{*this};
    const int state = MediaPlayer1.GetState();
    if (state == MediaPlayer::kNothingOpen) {
        scrollSetter.stop();
        return;
    }
    ShowCurrentTime();
    if (state == MediaPlayer::kStopped) {
        // The timer runs only while a track plays or is paused, so a stopped
        // control has played the track to its end (its end of stream normally
        // got here first; a Play that failed after a load did not).
        ThumbToTheEnd();
        return;
    }
    std::int32_t maximum = WholeSeconds(MediaPlayer1.GetDuration());
    const double position = MediaPlayer1.GetPosition();
    const std::int32_t value = WholeSeconds(position);
    if (value > maximum) {
        // The engine cannot tell the length yet, or reports 0: keep the end one
        // second ahead, so the display follows the track and does not end it.
        maximum = value < std::numeric_limits<std::int32_t>::max() ? value + 1 : value;
    }
    ThumbBackIfBeyond(maximum);
    scrollPos.SetMaximum(maximum);
    // A playing track that stood at its end for a whole tick after a seek has
    // ended: a flushing seek to the very end can lose the end of stream, and
    // nothing else would end the track then. Without a seek the end of stream
    // is what ends it: the figures may stand still at a length the engine
    // could not tell or got wrong (PCM data in a file named .mp3 reads as 0 s
    // or as the few false frames found in it) while the music plays on.
    const bool stood = position == std::exchange(lastTickPosition_, position);
    if (seeked_ && stood && state == MediaPlayer::kPlaying && value == maximum) {
        ThumbToTheEnd();
        return;
    }
    // The last step. The rounded position meets the rounded length up to half
    // a second before the media ends: the thumb may then stand at the end, but
    // the track ends when the control says it has (its end of stream).
    tickWrites_ = true;
    scrollPos.SetValue(value);
    tickWrites_ = false;
}

void frmMain::MediaPlayer1_EndOfStream() {
    // Nothing of ours is playing when the timer is off (stopped, or a failed
    // play): nothing to end.
    if (scrollSetter.isActive()) ThumbToTheEnd();
}

// The control went on into the next entry without a gap: the window's course at
// the end of a track, as far as it shows, and the play command's for the track
// that started, without the commands (it plays already).
void frmMain::MediaPlayer1_NextTrack() {
    ShowTrackEnded();
    const int i = ListIndex();
    if (i < playList.count() - 1) SetListIndex(i + 1);  // the entry the control was told of
    ClearTrackTexts();
    ShowLoadedTrack();  // it plays already, whatever its name says of its file now
    ShowPlaying(true);
}

// The ended track's position and length, shown as the next one comes.
void frmMain::ShowTrackEnded() {
    scrollPos.SetValue(scrollPos.minimum());  // raises Change, which finds no end there
    lblCurrentTime.SetText(QStringLiteral("00:00"));
    lblDurationTime.SetText(QStringLiteral("00:00"));
}

// The bar may stand beyond the end it is about to get: a new track shorter
// than where the last one was, or a length the engine has revised. Lowering
// the maximum would drag the thumb to the new end, and the end-of-track rule
// would take that for the end of this track. Put the thumb back to the start
// quietly first; the value write that follows is then the one change.
void frmMain::ThumbBackIfBeyond(std::int32_t end) {
    if (scrollPos.value() > end) {
        const QSignalBlocker quiet(&scrollPos);
        scrollPos.SetValue(scrollPos.minimum());
    }
}

// The media has ended: the bar goes to its end, which runs the end-of-track
// rule, also when the figures never met (a length the engine never learnt).
void frmMain::ThumbToTheEnd() {
    const std::int32_t end = std::max(WholeSeconds(MediaPlayer1.GetDuration()),
                                      WholeSeconds(MediaPlayer1.GetPosition()));
    ThumbBackIfBeyond(end);
    scrollPos.SetMaximum(end);
    if (scrollPos.value() == end)
        scrollPos_Change();  // already there (0 of 0, or held at the end): no change to raise it
    else
        scrollPos.SetValue(end);
}

void frmMain::scrollPos_Scroll(int value) {
    seeked_ = true;
    MediaPlayer1.SetPosition(static_cast<double>(value));
    emit seeked();
}

void frmMain::SeekTo(double seconds) {
    if (!CanSeek()) return;
    const double duration = MediaPlayer1.GetDuration();
    if (std::isfinite(duration) && duration > 0 && seconds > duration) seconds = duration;
    if (!(seconds > 0)) seconds = 0;  // NaN too
    seeked_ = true;
    MediaPlayer1.SetPosition(seconds);
    emit seeked();
}

void frmMain::scrollPos_Change() {
    if (scrollPos.value() != scrollPos.maximum() || tickWrites_) return;
    MediaPlayer1.Stop();
    ShowTrackEnded();
    const int i = ListIndex();
    const int n = playList.count();
    if (i == n - 1) {
        StopCommand();
        return;
    }
    // The play command loads the next entry (loading it here as well would
    // open and preroll the file twice, in the silence between two tracks). An
    // entry that cannot be opened is passed over; after the last, Stop.
    SetListIndex(i + 1);
    PlayPassingOver(+1, false, &frmMain::StopCommand);
}

}  // namespace vesk
