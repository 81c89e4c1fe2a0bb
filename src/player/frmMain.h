#pragma once

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Desktop.h"
#include "MediaPlayer.h"
#include "TrackFacts.h"
#include "Widgets.h"

class QMimeData;

namespace vesk {

class TrayIcon;
class frmID3Tag;
class frmCredits;
class frmAdd;
class frmOptions;
class frmPopUp;
class modTaskBar;
class Mpris;

// The player window: the first window of the program and the owner of the
// playlist, the media player control and every label of the current track.
// Every command of the player is a method here; buttons, menu entries, the
// tray and other handlers call the same methods, and so do the tests.
//
// The code is split by subject across several files:
//   frmMain.cpp           layout, start-up, fixed size, menu, tag and credits windows, exit
//   frmMain_play.cpp      Open and the play command
//   frmMain_transport.cpp Pause, Stop, Next, Previous, the position tick, seeking, end of track
//   frmMain_playlist.cpp  playlist editing, volume and balance
//   frmMain_desktop.cpp   tray, window state, Options, the track announcement
class frmMain : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmMain)

public:
    // The services are the caller's and must outlive the window. The tray may
    // be null (no notification area, or a test without one). settingsDir holds
    // settings.ini; empty means SettingsDirectory() (see SettingsFolder). The
    // track-facts readers are those the play command asks.
    frmMain(MediaPlayer& player, Desktop& desktop, TrayIcon* tray = nullptr,
            QString settingsDir = {}, TrackFactsReaders readers = {});
    ~frmMain() override;

    // --- The window itself (frmMain.cpp) ---

    // The load event: the start-up sequence, once per run. Shows the window.
    void Load();
    // Normal window state: the outer size the window is held at.
    void FixedSizeRule();
    void ShowCredits();    // mnuCredits
    void ShowTagWindow();  // double-click, Enter or Space on the song line
    void ExitCommand();    // mnuExit: ends the program at once, saving nothing
    // The Menu key and Shift+F10: the menu opens at the control that has the
    // focus, so that every entry is in reach of the keyboard alone.
    void OpenMenuAtFocus();

    // Windows that come into being on first touch: created hidden, their load
    // step run, before the access completes.
    frmID3Tag& ID3Tag();
    bool HasID3Tag() const { return id3Tag_ != nullptr; }
    frmCredits* Credits() const { return credits_.get(); }  // null unless open

    // The playlist's selection: the selected entry's index, -1 for none. A
    // selection set by program raises nothing.
    int ListIndex() const;
    void SetListIndex(int index);
    int ListCount() const { return playList.count(); }

    // Twips to whole pixels of this screen; all geometry goes through here.
    int Px(double twips) const;

    // --- Ways in that the window does not own (the media interface, the
    // command line, a second launch): intents and what they read ---

    // Appends the files (paths as the file system spells them, in bytes) at
    // the end of the playlist exactly as a drop does, then plays the first of
    // them as a double-click on it does, or, when the control cannot open it,
    // the first of the others that it can. Nothing taken, nothing played.
    void AddAndPlay(const std::vector<std::string>& paths);
    // Only the appending, as a drop does.
    void AddToPlaylist(const std::vector<std::string>& paths);
    // The path of the entry at this index, bytes as the file system has them;
    // empty when there is no such entry.
    std::string EntryPath(int index) const;
    // Whether the playlist takes this path (bytes as the file system has
    // them) from a drop, the command line or the media interface.
    static bool TakesDroppedPath(const std::string& path);
    // As the user's move of the volume thumb to that value and its release.
    void SetVolume(int value);
    // As a drag of the seek bar: only while it is enabled, held within the
    // track; the end-of-track rule takes over at the next tick.
    void SeekTo(double seconds);

    // What the media player control reports, with a failure read as nothing
    // open (state), an empty name or 0.
    int PlaybackState() const;
    std::string CurrentFile() const;
    double Duration() const;
    double Position() const;
    bool CanSeek() const { return scrollPos.isEnabled(); }
    // The volume the user set last: the value a drag sends, or where the
    // slider stands.
    int Volume() const { return volume_; }

    // --- Open and play (frmMain_play.cpp) ---

    void OpenCommand();  // cmdOpen
    void PlayCommand();  // cmdPlay, mnuPlay and every caller that starts a track
    // The tag window's status after a play of a file the control cannot open
    // (one that is there; a missing one gets the tag reader's own status).
    static constexpr const char* kStatusCannotPlay = "File could not be played!";
    void ShowHeaderInfo(TrackFacts& facts);  // the labels of the frame header
    void ShowDuration();

    // --- Transport, position, seeking, end of track (frmMain_transport.cpp) ---

    void PauseCommand();     // cmdPause, mnuPause
    void StopCommand();      // cmdStop, mnuStop, end of the last track
    void NextCommand();      // cmdNext, mnuNext
    void PreviousCommand();  // cmdPrevious, mnuPrevious
    void ShowCurrentTime();
    void scrollSetter_Timer();         // the once-a-second tick
    void scrollPos_Change();           // the end-of-track rule
    void scrollPos_Scroll(int value);  // seek while the thumb is dragged
    void MediaPlayer1_EndOfStream();   // the control has played the track to its end
    void MediaPlayer1_NextTrack();     // ... and gone on into the next entry without a gap

    // --- Playlist editing, volume and balance (frmMain_playlist.cpp) ---

    void ShowAddWindow();       // cmdAdd
    frmAdd* AddWindow() const;  // null unless open
    void ClearCommand();        // cmdClear
    void RemoveCommand();       // cmdRemove
    void playList_DeleteKey();
    void playList_EnterKey();  // Enter and keypad Enter
    void playList_Drop(const QMimeData& data);
    void playList_DblClick(QListWidgetItem* item);
    // Every event of playList and of its viewport passes here before the list
    // sees it; returning true swallows it (drops, keys).
    bool PlaylistEvent(QObject* watched, QEvent* event);
    void scrollVolume_Change();
    void scrollVolume_Scroll(int value);
    void scrollBalance_Change();
    void lblMinVolume_Click();
    void lblMaxVolume_Click();
    void lblBalanceLeft_Click();
    void lblBalanceCenter_Click();
    void lblBalanceRight_Click();

    // --- Tray, window state, Options, announcement (frmMain_desktop.cpp) ---

    void ShowOptions();      // cmdOpt, mnuOptions
    void Restore();          // mnuRestore, the tray icon
    void TrayStartupStep();  // start-up, after show and paint, before placement
    void RemoveTrayIcon();   // on every way out, before the program stops
    // Whether the window stays out of the taskbar: only while the tray icon
    // can bring it back.
    bool SkipsTaskbar() const;
    // Resize and window-state changes, before the fixed-size rule: a minimised
    // window is hidden, a maximised one returned to normal.
    void WindowStateRule();
    // The play command's last stage: hands song name and artist to the pop-up.
    void AnnounceTrack();
    frmOptions& Options();  // created hidden on first touch
    // The folder of settings.ini: the one the window was given, or else
    // SettingsDirectory(), found (and made where missing) at the first call.
    // Finding it looks through the package manager's lists: not before the
    // window's first paint.
    const QString& SettingsFolder();
    frmPopUp* PopUp() const;

    // --- Controls, in the order they are stacked (first is lowest) ---

    Panel Shape1{QColor(0x80, 0x80, 0x80), this};
    Panel Shape2{QColor(0xC0, 0xC0, 0xC0), this};
    Panel Shape3{QColor(0xC0, 0xC0, 0xC0), this};
    Panel Shape4{QColor(0x80, 0x80, 0x80), this};
    Label lblCurrentTime{this};
    Label lblDurationTime{this};
    Label lblSongInfo{this};  // the song line
    Label lblBiteRate{QStringLiteral("Biterate"), this};
    Label txtBiteRate{this};
    Label lblFrequency{QStringLiteral("Frequency"), this};
    Label txtFrequency{this};
    Label lblMode{QStringLiteral("Mode"), this};
    Label txtMode{this};
    Label lblMinVolume{QStringLiteral("Min"), this};
    Label lblMaxVolume{QStringLiteral("Max"), this};
    Label lblBalanceLeft{QStringLiteral("L"), this};
    Label lblBalanceCenter{QStringLiteral("C"), this};
    Label lblBalanceRight{QStringLiteral("R"), this};
    QPushButton cmdOpt{QStringLiteral("Options"), this};
    Slider scrollVolume{MediaPlayer::kVolumeQuietest, MediaPlayer::kVolumeFull,
                        MediaPlayer::kVolumeFull, this};
    Slider scrollBalance{kBalanceLeftPosition, kBalanceRightPosition, kBalanceCentrePosition, this};
    Slider scrollPos{0, 100, 0, this};  // the seek bar
    QPushButton cmdPrevious{QStringLiteral("<|"), this};
    QPushButton cmdPlay{QStringLiteral("Play"), this};
    QPushButton cmdPause{QStringLiteral("Pause"), this};
    QPushButton cmdStop{QStringLiteral("Stop"), this};
    QPushButton cmdNext{QStringLiteral("|>"), this};
    QPushButton cmdOpen{QStringLiteral("Open"), this};
    Label lblPlayList{QStringLiteral("Play List"), this};
    QPushButton cmdAdd{QStringLiteral("Add"), this};
    QPushButton cmdClear{QStringLiteral("Clear"), this};
    QPushButton cmdRemove{QStringLiteral("Remove"), this};
    ListBox playList{this};
    QTimer scrollSetter;

    // The current track's artist and title, as the play command found them;
    // empty when no track is current. The song line shows them; the pop-up,
    // the media interface and the tests read them here.
    QString lblArtist;
    QString lblSongName;

    QMenu mnuMain{this};
    QMenu mnuPlayback{QStringLiteral("Playback"), this};
    QAction mnuPlay{QStringLiteral("Play")};
    QAction mnuStop{QStringLiteral("Stop")};
    QAction mnuPause{QStringLiteral("Pause")};
    QAction mnuNext{QStringLiteral("Next")};
    QAction mnuPrevious{QStringLiteral("Previous")};
    QAction mnuCredits{QStringLiteral("Credits")};
    QAction mnuOptions{QStringLiteral("Options")};
    QAction mnuRestore{QStringLiteral("Restore")};
    QAction mnuExit{QStringLiteral("Exit")};

signals:
    // Just before every announcement stage, so that whoever listens sees
    // exactly when the play command announces.
    void announcing();
    // The play command has finished with a new current track (its artist,
    // title and facts known), or the current track was cleared.
    void trackChanged();
    // A command or the end-of-track rule has finished and may have changed
    // whether a track plays, is paused or stopped.
    void playbackStateChanged();
    // The volume the user set: each value of a drag, and where the slider lands.
    void volumeChanged(int value);
    // The position jumped: a drag of the seek bar, or SeekTo.
    void seeked();
    // The once-a-second tick has run: the position moved on, and the engine
    // may have learnt a better length or reached the end.
    void positionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();
    void Connect();
    void OnResize();
    // Construction hooks of the playlist-editing and desktop code.
    void SetUpPlaylist();
    void SetUpDesktop();
    // Runs the announcement stage, raising `announcing` first.
    void Announce();
    // The play command. An entry the control cannot open is passed over for
    // the next one in the direction of step (+1, -1; 0: not passed over), at
    // most once each, wrapping around the playlist or not; `unplayable` runs
    // when no entry could be opened (the labels of the track before are then
    // untouched). The window does not wait for a load: the command goes on when
    // the control answers it, unless a newer command (another play command,
    // Stop, Open) came first.
    void PlayPassingOver(int step, bool wraps, void (frmMain::*unplayable)());
    void LoadSelected(int step, bool wraps, int tried, std::function<void(bool)> done);
    bool AfterLoad(int step, bool wraps, int tried, const std::function<void(bool)>& done);
    void ClearTrackTexts();
    bool StartLoaded();
    bool ShowLoadedTrack();
    void ShowPlaying(bool loaded);
    void ShowTrackEnded();
    void ShowUnplayable();
    void ThumbBackIfBeyond(std::int32_t end);
    void ThumbToTheEnd();
    // Tells the control the entry the end-of-track rule would start next.
    void UpdateNextHint();

    MediaPlayer& MediaPlayer1;
    Desktop& desktop;
    TrayIcon* const tray;
    QString settingsDir;  // empty until SettingsFolder finds it
    const TrackFactsReaders readers_;

    // Counts play commands and what ends them: a load's answer for an older one
    // is dropped.
    unsigned playRun_ = 0;
    // Set while the tick writes the position into the seek bar.
    bool tickWrites_ = false;
    // The position the last tick read, exact.
    double lastTickPosition_ = -1;
    // Whether the current track has been seeked in since it was loaded.
    bool seeked_ = false;
    const double twipsPerPixel_;
    int volume_ = 0;
    // Whether the drag over the playlist carries a local file, decided when
    // it enters.
    bool dragCarriesFiles_ = false;
    std::unique_ptr<frmID3Tag> id3Tag_;
    std::unique_ptr<frmCredits> credits_;

    // Playlist editing: a closed add window is only hidden; the next Add
    // button press replaces it with a fresh one. Deleting it from inside its
    // own close event would pull the object out from under Qt.
    std::unique_ptr<frmAdd> addWindow_;

    // The desktop: the tray icon's handler (null without a tray); whether the
    // start-up's tray step has run; the Options window, created at most once
    // per run on first touch and kept to the end; the pop-up, which ends
    // itself (its course is over, or the user closed it), while a live one is
    // deleted with the window.
    std::unique_ptr<modTaskBar> taskBar_;
    bool trayStepDone_ = false;
    bool iconAsked_ = false;  // the window's icon is set after its first paint
    std::unique_ptr<frmOptions> options_;
    QPointer<frmPopUp> popUp_;
};

}  // namespace vesk
