#include "frmMain.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <cmath>
#include <exception>
#include <utility>

#include "ControlTable.h"
#include "Icons.h"
#include "Placement.h"
#include "QtWindowSystem.h"
#include "Twips.h"
#include "WindowFont.h"
#include "WindowFrame.h"
#include "X11Hints.h"
#include "frmAdd.h"
#include "frmCredits.h"
#include "frmID3Tag.h"
#include "frmOptions.h"
#include "frmPopUp.h"
#include "modTaskBar.h"

namespace vesk {

namespace {

// The size the window is held at in the normal state (outer size, twips).
constexpr int kHeldWidth = 6610;
constexpr int kHeldHeight = 4845;

const QColor kGrey(0x80, 0x80, 0x80);

// The looks the window's controls share.
const Look kBlackBox{.background = Qt::black, .text = Qt::white, .border = true, .centred = true};
const Look kWhiteBox{.background = Qt::white, .text = Qt::black, .border = true};
const Look kWhiteCentred{
    .background = Qt::white, .text = Qt::black, .border = true, .centred = true};
// Captions on the light grey panels, which are their background.
const Look kCaption{.text = Qt::black, .arialPoints = 8.25};
const Look kGreyCaption{.background = kGrey, .text = Qt::white, .arialPoints = 8.25};
const Look kGreyTitle{.background = kGrey, .text = Qt::white, .arialPoints = 12};
const Look kSlider{.light = true};

// The volume's values are hundredths of a decibel.
constexpr int kHundredthsPerDecibel = 100;
constexpr int kVolumeKeyStep = 2 * kHundredthsPerDecibel;
constexpr int kVolumePageStep = 10 * kHundredthsPerDecibel;

}  // namespace

frmMain::frmMain(MediaPlayer& player, Desktop& desktop, TrayIcon* tray, QString settingsDir,
                 TrackFactsReaders readers)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      MediaPlayer1(player),
      desktop(desktop),
      tray(tray),
      settingsDir(std::move(settingsDir)),
      readers_(std::move(readers)),
      twipsPerPixel_(desktop.TwipsPerPixel()) {
    UseWindowFont(*this);
    KeepTextsWhenInactive(*this);
    setWindowTitle(QStringLiteral("Vesk"));
    SetWindowRole(*this, QAccessible::Window);
    LayOut();
    Connect();
    SetUpPlaylist();
    SetUpDesktop();
}

frmMain::~frmMain() {
    MediaPlayer1.OnEndOfStream(nullptr);  // the control outlives the window
    MediaPlayer1.OnNextTrack(nullptr);
    // The list goes before the window is gone; it must not call back into it.
    playList.viewport()->removeEventFilter(this);
    playList.removeEventFilter(this);
    playList.model()->disconnect(this);
    playList.selectionModel()->disconnect(this);
    delete popUp_.data();
}

int frmMain::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmMain::LayOut() {
    setObjectName(QStringLiteral("frmMain"));
    setFixedSize(Px(kHeldWidth), Px(kHeldHeight));

    // clang-format off
    const Control controls[] = {
        {&Shape1,           "Shape1",           {{120, 120, 6255, 2055}},  {},            "Track panel"},
        {&Shape2,           "Shape2",           {{240, 240, 975, 855}},    {},            "Time panel"},
        {&Shape3,           "Shape3",           {{1320, 240, 4935, 855}},  {},            "Song panel"},
        {&Shape4,           "Shape4",           {{120, 2760, 6255, 1575}}, {},            "Playlist panel"},
        {&lblCurrentTime,   "lblCurrentTime",   {{360, 360, 735, 255}},    kBlackBox,     "Current time"},
        {&lblDurationTime,  "lblDurationTime",  {{360, 720, 735, 255}},    kWhiteCentred, "Duration"},
        {&lblSongInfo,      "lblSongInfo",      {{1440, 360, 4695, 255}},  kBlackBox,     "Song, Enter shows its tag"},
        {&lblBiteRate,      "lblBiteRate",      {{1440, 720, 615, 255}},   kCaption,      "Caption of the bitrate"},
        {&txtBiteRate,      "txtBiteRate",      {{2040, 720, 615, 255}},   kWhiteBox,     "Bitrate"},
        {&lblFrequency,     "lblFrequency",     {{2760, 720, 855, 255}},   kCaption,      "Caption of the frequency"},
        {&txtFrequency,     "txtFrequency",     {{3600, 720, 855, 255}},   kWhiteBox,     "Frequency"},
        {&lblMode,          "lblMode",          {{4560, 720, 495, 255}},   kCaption,      "Caption of the channel mode"},
        {&txtMode,          "txtMode",          {{5040, 720, 1095, 255}},  kWhiteBox,     "Channel mode"},
        {&lblMinVolume,     "lblMinVolume",     {{1320, 1200, 255, 255}},  kGreyCaption,  "Volume to its minimum"},
        {&lblMaxVolume,     "lblMaxVolume",     {{3000, 1200, 375, 255}},  kGreyCaption,  "Volume to its maximum"},
        {&lblBalanceLeft,   "lblBalanceLeft",   {{4440, 1200, 135, 255}},  kGreyCaption,  "Balance to the left"},
        {&lblBalanceCenter, "lblBalanceCenter", {{4920, 1200, 135, 255}},  kGreyCaption,  "Balance to the centre"},
        {&lblBalanceRight,  "lblBalanceRight",  {{5400, 1200, 135, 255}},  kGreyCaption,  "Balance to the right"},
        {&cmdOpt,           "cmdOpt",           {{360, 1320, 735, 375}},   {},            "Options"},
        {&scrollVolume,     "scrollVolume",     {{1320, 1440, 2055, 255}}, kSlider,       "Volume",         "Volume in decibels"},
        {&scrollBalance,    "scrollBalance",    {{4440, 1440, 1095, 255}}, kSlider,       "Balance"},
        {&scrollPos,        "scrollPos",        {{360, 1800, 5775, 255}},  kSlider,       "Position"},
        {&cmdPrevious,      "cmdPrevious",      {{120, 2280, 495, 375}},   {},            "Previous track", "Previous track"},
        {&cmdPlay,          "cmdPlay",          {{840, 2280, 975, 375}},   {},            "Play the selected track"},
        {&cmdPause,         "cmdPause",         {{2040, 2280, 975, 375}},  {},            "Pause or resume"},
        {&cmdStop,          "cmdStop",          {{3240, 2280, 975, 375}},  {},            "Stop"},
        {&cmdNext,          "cmdNext",          {{4440, 2280, 495, 375}},  {},            "Next track",     "Next track"},
        {&cmdOpen,          "cmdOpen",          {{5400, 2280, 975, 375}},  {},            "Open a file"},
        {&lblPlayList,      "lblPlayList",      {{240, 2880, 1095, 375}},  kGreyTitle,    "Caption of the playlist"},
        {&cmdAdd,           "cmdAdd",           {{2040, 2880, 855, 255}},  {},            "Add files to the playlist"},
        {&cmdClear,         "cmdClear",         {{3000, 2880, 855, 255}},  {},            "Empty the playlist"},
        {&cmdRemove,        "cmdRemove",        {{3960, 2880, 855, 255}},  {},            "Remove the selected track"},
        {&playList,         "playList",         {{240, 3240, 6015, 840}},  {},            "Playlist"},
        {&scrollSetter,     "scrollSetter"},
        {&mnuMain,          "mnuMain"},
        {&mnuPlayback,      "mnuPlayback"},
        {&mnuPlay,          "mnuPlay"},
        {&mnuStop,          "mnuStop"},
        {&mnuPause,         "mnuPause"},
        {&mnuNext,          "mnuNext"},
        {&mnuPrevious,      "mnuPrevious"},
        {&mnuCredits,       "mnuCredits"},
        {&mnuOptions,       "mnuOptions"},
        {&mnuRestore,       "mnuRestore"},
        {&mnuExit,          "mnuExit"},
    };
    // clang-format on
    ApplyControls(controls, twipsPerPixel_);

    // A long title ends in "…" rather than being cut on both sides; the whole
    // line is its tool tip and what a screen reader reads.
    lblSongInfo.SetElided(true);
    // The keyboard's double-click on the song line.
    lblSongInfo.SetActivatable();
    // A key moves the volume by 2 dB, Page Up and Page Down by 10 dB: steps
    // one hears (a mouse click on an arrow still moves it by 0.01 dB).
    scrollVolume.SetKeySteps(kVolumeKeyStep, kVolumePageStep);
    scrollVolume.SetSpokenUnit(kHundredthsPerDecibel, QStringLiteral("dB"));
    scrollPos.setEnabled(false);
    playList.setSelectionMode(QAbstractItemView::SingleSelection);
    playList.setAcceptDrops(true);
    playList.setDragEnabled(false);
    scrollSetter.setInterval(1000);

    mnuMain.addMenu(&mnuPlayback);
    mnuPlayback.addAction(&mnuPlay);
    mnuPlayback.addAction(&mnuStop);
    mnuPlayback.addAction(&mnuPause);
    mnuPlayback.addAction(&mnuNext);
    mnuPlayback.addAction(&mnuPrevious);
    mnuMain.addSeparator();
    mnuMain.addAction(&mnuCredits);
    mnuMain.addAction(&mnuOptions);
    mnuMain.addAction(&mnuRestore);
    mnuMain.addAction(&mnuExit);
}

void frmMain::Connect() {
    auto click = [this](QPushButton& b, void (frmMain::*command)()) {
        connect(&b, &QPushButton::clicked, this, command);
    };
    click(cmdOpen, &frmMain::OpenCommand);
    click(cmdPlay, &frmMain::PlayCommand);
    click(cmdPause, &frmMain::PauseCommand);
    click(cmdStop, &frmMain::StopCommand);
    click(cmdNext, &frmMain::NextCommand);
    click(cmdPrevious, &frmMain::PreviousCommand);
    click(cmdAdd, &frmMain::ShowAddWindow);
    click(cmdClear, &frmMain::ClearCommand);
    click(cmdRemove, &frmMain::RemoveCommand);
    click(cmdOpt, &frmMain::ShowOptions);

    // A menu entry only runs its button's command.
    auto entry = [this](QAction& a, void (frmMain::*command)()) {
        connect(&a, &QAction::triggered, this, command);
    };
    entry(mnuPlay, &frmMain::PlayCommand);
    entry(mnuStop, &frmMain::StopCommand);
    entry(mnuPause, &frmMain::PauseCommand);
    entry(mnuNext, &frmMain::NextCommand);
    entry(mnuPrevious, &frmMain::PreviousCommand);
    entry(mnuCredits, &frmMain::ShowCredits);
    entry(mnuOptions, &frmMain::ShowOptions);
    entry(mnuRestore, &frmMain::Restore);
    entry(mnuExit, &frmMain::ExitCommand);
    // The Menu key, and Shift+F10, its stand-in on keyboards without one.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &frmMain::OpenMenuAtFocus);
    }

    // The control's end of stream comes from its own event dispatch on this
    // thread; the next track starts from it at once, not at the next tick.
    MediaPlayer1.OnEndOfStream([this] { MediaPlayer1_EndOfStream(); });
    MediaPlayer1.OnNextTrack([this] { MediaPlayer1_NextTrack(); });
    connect(&scrollSetter, &QTimer::timeout, this, &frmMain::scrollSetter_Timer);
    connect(this, &frmMain::trackChanged, this, [this] { seeked_ = false; });
    connect(&scrollPos, &Slider::Change, this, &frmMain::scrollPos_Change);
    connect(&scrollPos, &Slider::Scroll, this, &frmMain::scrollPos_Scroll);
    connect(&scrollVolume, &Slider::Change, this, &frmMain::scrollVolume_Change);
    connect(&scrollVolume, &Slider::Scroll, this, &frmMain::scrollVolume_Scroll);
    connect(&scrollBalance, &Slider::Change, this, &frmMain::scrollBalance_Change);
    connect(&lblMinVolume, &Label::clicked, this, &frmMain::lblMinVolume_Click);
    connect(&lblMaxVolume, &Label::clicked, this, &frmMain::lblMaxVolume_Click);
    connect(&lblBalanceLeft, &Label::clicked, this, &frmMain::lblBalanceLeft_Click);
    connect(&lblBalanceCenter, &Label::clicked, this, &frmMain::lblBalanceCenter_Click);
    connect(&lblBalanceRight, &Label::clicked, this, &frmMain::lblBalanceRight_Click);
    connect(&lblSongInfo, &Label::doubleClicked, this, &frmMain::ShowTagWindow);
    connect(&lblSongInfo, &Label::activated, this, &frmMain::ShowTagWindow);
    connect(&playList, &QListWidget::itemDoubleClicked, this, &frmMain::playList_DblClick);
    // What follows the selected entry, for the control to open ahead: kept up
    // to date as the list and the selection change.
    QAbstractItemModel* entries = playList.model();
    connect(entries, &QAbstractItemModel::rowsInserted, this, &frmMain::UpdateNextHint);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, &frmMain::UpdateNextHint);
    connect(entries, &QAbstractItemModel::rowsMoved, this, &frmMain::UpdateNextHint);
    connect(entries, &QAbstractItemModel::modelReset, this, &frmMain::UpdateNextHint);
    connect(playList.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmMain::UpdateNextHint);
    playList.installEventFilter(this);
    playList.viewport()->installEventFilter(this);

    // Mirroring: the tag window shows what these four labels show, whoever
    // changes them; the first change creates the tag window, hidden.
    connect(&txtBiteRate, &Label::changed, this,
            [this](const QString& t) { ID3Tag().txtBiterate.setText(t); });
    connect(&txtFrequency, &Label::changed, this,
            [this](const QString& t) { ID3Tag().txtFreq.setText(t); });
    connect(&txtMode, &Label::changed, this,
            [this](const QString& t) { ID3Tag().txtMode.setText(t); });
    connect(&lblDurationTime, &Label::changed, this,
            [this](const QString& t) { ID3Tag().txtLength.setText(t); });
}

void frmMain::Load() {
    if (desktop.SoundDeviceCount() <= 0) {
        desktop.ShowMessage(Desktop::Icon::Critical,
                            QStringLiteral("Your system can not play sound Files. No sound "
                                           "card was detected"),
                            QStringLiteral("Sound Card Test"));
    }
    // Both equal the values the sliders were made with: nothing is raised and
    // nothing reaches the media player control.
    scrollVolume.SetValue(MediaPlayer::kVolumeFull);
    scrollBalance.SetValue(kBalanceCentrePosition);
    const QSize screen = desktop.ScreenSizeTwips();
    const QPoint at = PlacementTwips(screen.width(), screen.height(), kHeldWidth, kHeldHeight);
    // Placed once before it is shown as well: some window managers (XWayland
    // under weston) take a window's place only when it is mapped and ignore
    // the moves after.
    move(Px(at.x()), Px(at.y()));
    show();
    repaint();
    // Mapped now: what follows, here and at the event loop's first turn,
    // comes after the map rather than before it.
    SendWindowRequests();
    TrayStartupStep();
    // Left and then Top, as two moves, because the placement is two settings
    // in that order: whoever watches the window's moves (a window manager,
    // the tests) sees the new Left with the old Top first. On screen one
    // move would look the same.
    move(Px(at.x()), y());
    move(x(), Px(at.y()));
}

void frmMain::FixedSizeRule() { resize(Px(kHeldWidth), Px(kHeldHeight)); }

void frmMain::OnResize() {
    WindowStateRule();
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0)
        FixedSizeRule();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnResize();
}

void frmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) OnResize();
}

void frmMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The window's icon is for the taskbar and the window list, not for the
    // first paint: drawn at seven sizes and handed to the window system, it
    // would hold the first paint up by several milliseconds. It is set once
    // the window has been painted.
    if (!iconAsked_) {
        iconAsked_ = true;
        QTimer::singleShot(0, this, [this] { setWindowIcon(PlayerIcon()); });
    }
}

void frmMain::showEvent(QShowEvent* event) {
    // Before the window is mapped: no taskbar button, unless there is no tray
    // icon to bring the window back.
    if (SkipsTaskbar()) SetSkipTaskbar(*this);
    QWidget::showEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Closing the player window (a window manager can, though it has no
    // frame) ends the run like Exit, rather than leaving it running unseen.
    QWidget::closeEvent(event);
    ExitCommand();
}

void frmMain::mousePressEvent(QMouseEvent* event) {
    // Presses on the window's own surface open the menu, panels included (they
    // let the mouse through, and childAt passes over them). A press a control
    // did not want (a right click on a button) belongs to that control still.
    event->accept();
    if (childAt(event->position().toPoint())) return;
    mnuMain.popup(event->globalPosition().toPoint());
}

void frmMain::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse opens the menu by its press on the surface (above); a right
    // click on a control opens nothing, so only a keyboard's request counts
    // (the Menu key itself is a shortcut; this is any other way in).
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    OpenMenuAtFocus();
}

void frmMain::OpenMenuAtFocus() {
    QWidget* focus = focusWidget();
    QPoint at = rect().center();
    QWidget* from = this;
    if (focus && focus != this) {
        from = focus;
        at = focus->rect().center();
        // In the list: at the entry the keys are on.
        if (focus == &playList && playList.currentItem()) {
            from = playList.viewport();
            at = playList.visualItemRect(playList.currentItem()).center();
        }
    }
    mnuMain.popup(from->mapToGlobal(at));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &playList || watched == playList.viewport())
        return PlaylistEvent(watched, event);
    return QWidget::eventFilter(watched, event);
}

frmID3Tag& frmMain::ID3Tag() {
    if (!id3Tag_) {
        id3Tag_ = std::make_unique<frmID3Tag>(desktop);
    }
    return *id3Tag_;
}

void frmMain::ShowTagWindow() { ID3Tag().Display(); }

void frmMain::ShowCredits() {
    if (!credits_) {
        credits_ = std::make_unique<frmCredits>(desktop);
        // Its close button ends it; let go of it once its close has run.
        connect(credits_.get(), &frmCredits::closed, this,
                [this] { credits_.release()->deleteLater(); });
    }
    BringBack(*credits_);
}

void frmMain::ExitCommand() {
    RemoveTrayIcon();
    // Leaves the event loop at once; main() then destroys the windows and the
    // media player control, which ends playback. Nothing is saved.
    QCoreApplication::exit(0);
}

int frmMain::ListIndex() const {
    const QModelIndexList rows = playList.selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmMain::SetListIndex(int index) {
    if (index < 0 || index >= playList.count()) {
        playList.clearSelection();
        playList.setCurrentRow(-1);
        return;
    }
    playList.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

int frmMain::PlaybackState() const {
    try {
        return MediaPlayer1.GetState();
    } catch (const std::exception&) {
        return MediaPlayer::kNothingOpen;
    }
}

std::string frmMain::CurrentFile() const {
    try {
        return MediaPlayer1.GetFileName();
    } catch (const std::exception&) {
        return {};
    }
}

double frmMain::Duration() const {
    try {
        return MediaPlayer1.GetDuration();
    } catch (const std::exception&) {
        return 0;
    }
}

double frmMain::Position() const {
    try {
        return MediaPlayer1.GetPosition();
    } catch (const std::exception&) {
        return 0;
    }
}

void frmMain::Announce() {
    emit announcing();
    AnnounceTrack();
}

}  // namespace vesk
