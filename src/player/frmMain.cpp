#include "frmMain.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <cmath>
#include <exception>
#include <utility>

#include "Accessibility.h"
#include "Icons.h"
#include "Placement.h"
#include "Twips.h"
#include "WindowFont.h"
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

struct Look {
    QColor background;  // invalid: none of its own
    QColor text;
    bool border = false;
    bool centred = false;
    double fontSize = 0;  // points of "Arial"; 0: the window's font
};

void Style(Label& label, const Look& look) {
    QPalette pal = label.palette();
    if (look.background.isValid()) {
        pal.setColor(QPalette::Window, look.background);
        label.setAutoFillBackground(true);
    }
    if (look.text.isValid()) pal.setColor(QPalette::WindowText, look.text);
    label.setPalette(pal);
    if (look.border) label.setFrameStyle(QFrame::Box | QFrame::Plain);
    if (look.centred) label.setAlignment(Qt::AlignCenter);
    if (look.fontSize > 0) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(look.fontSize);
        label.setFont(f);
    }
}

}  // namespace

frmMain::frmMain(MediaPlayer& player, Desktop& desktop, TrayIcon* tray, QString settingsDir,
                 TrackFactsReaders readers)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      MediaPlayer1(player),
      desktop(desktop),
      tray(tray),
      settingsDir(settingsDir.isEmpty() ? QCoreApplication::applicationDirPath() : settingsDir),
      readers_(std::move(readers)),
      twipsPerPixel_(desktop.TwipsPerPixel()) {
    UseWindowFont(*this);
    setWindowTitle(QStringLiteral("Vesk"));
    setWindowIcon(PlayerIcon());
    LayOut();
    Connect();
    SetUpPlaylist();
    SetUpDesktop();
}

frmMain::~frmMain() {
    // The list goes before the window is gone; it must not call back into it.
    playList.viewport()->removeEventFilter(this);
    playList.removeEventFilter(this);
    delete popUp_.data();
}

int frmMain::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmMain::LayOut() {
    setFixedSize(Px(kHeldWidth), Px(kHeldHeight));

    auto place = [this](QWidget& w, int left, int top, int width, int height) {
        w.setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    place(Shape1, 120, 120, 6255, 2055);
    place(Shape2, 240, 240, 975, 855);
    place(Shape3, 1320, 240, 4935, 855);
    place(Shape4, 120, 2760, 6255, 1575);

    const Look whiteBox{Qt::white, {}, true, false, 0};
    const Look caption{{}, {}, false, false, 8.25};
    const Look greyCaption{kGrey, Qt::white, false, false, 8.25};

    Style(lblCurrentTime, {Qt::black, Qt::white, true, true, 0});
    Style(lblDurationTime, {Qt::white, {}, true, true, 0});
    Style(lblSongInfo, {Qt::black, Qt::white, true, true, 0});
    Style(lblBiteRate, caption);
    Style(txtBiteRate, whiteBox);
    Style(lblFrequency, caption);
    Style(txtFrequency, whiteBox);
    Style(lblMode, caption);
    Style(txtMode, whiteBox);
    for (Label* l :
         {&lblMinVolume, &lblMaxVolume, &lblBalanceLeft, &lblBalanceCenter, &lblBalanceRight})
        Style(*l, greyCaption);
    Style(lblPlayList, {kGrey, Qt::white, false, false, 12});

    place(lblCurrentTime, 360, 360, 735, 255);
    place(lblDurationTime, 360, 720, 735, 255);
    place(lblSongInfo, 1440, 360, 4695, 255);
    place(lblBiteRate, 1440, 720, 615, 255);
    place(txtBiteRate, 2040, 720, 615, 255);
    place(lblFrequency, 2760, 720, 855, 255);
    place(txtFrequency, 3600, 720, 855, 255);
    place(lblMode, 4560, 720, 495, 255);
    place(txtMode, 5040, 720, 1095, 255);
    place(lblMinVolume, 1320, 1200, 255, 255);
    place(lblMaxVolume, 3000, 1200, 375, 255);
    place(lblBalanceLeft, 4440, 1200, 135, 255);
    place(lblBalanceCenter, 4920, 1200, 135, 255);
    place(lblBalanceRight, 5400, 1200, 135, 255);
    place(cmdOpt, 360, 1320, 735, 375);
    place(scrollVolume, 1320, 1440, 2055, 255);
    place(scrollBalance, 4440, 1440, 1095, 255);
    place(scrollPos, 360, 1800, 5775, 255);
    place(cmdPrevious, 120, 2280, 495, 375);
    place(cmdPlay, 840, 2280, 975, 375);
    place(cmdPause, 2040, 2280, 975, 375);
    place(cmdStop, 3240, 2280, 975, 375);
    place(cmdNext, 4440, 2280, 495, 375);
    place(cmdOpen, 5400, 2280, 975, 375);
    place(lblPlayList, 240, 2880, 1095, 375);
    place(cmdAdd, 2040, 2880, 855, 255);
    place(cmdClear, 3000, 2880, 855, 255);
    place(cmdRemove, 3960, 2880, 855, 255);
    place(playList, 240, 3240, 6015, 840);

    // The controls' names, for whoever looks the window up from outside
    // (tests, inspection tools).
    const std::pair<QObject*, const char*> names[] = {
        {&Shape1, "Shape1"},
        {&Shape2, "Shape2"},
        {&Shape3, "Shape3"},
        {&Shape4, "Shape4"},
        {&lblCurrentTime, "lblCurrentTime"},
        {&lblDurationTime, "lblDurationTime"},
        {&lblSongInfo, "lblSongInfo"},
        {&lblBiteRate, "lblBiteRate"},
        {&txtBiteRate, "txtBiteRate"},
        {&lblFrequency, "lblFrequency"},
        {&txtFrequency, "txtFrequency"},
        {&lblMode, "lblMode"},
        {&txtMode, "txtMode"},
        {&lblMinVolume, "lblMinVolume"},
        {&lblMaxVolume, "lblMaxVolume"},
        {&lblBalanceLeft, "lblBalanceLeft"},
        {&lblBalanceCenter, "lblBalanceCenter"},
        {&lblBalanceRight, "lblBalanceRight"},
        {&cmdOpt, "cmdOpt"},
        {&scrollVolume, "scrollVolume"},
        {&scrollBalance, "scrollBalance"},
        {&scrollPos, "scrollPos"},
        {&cmdPrevious, "cmdPrevious"},
        {&cmdPlay, "cmdPlay"},
        {&cmdPause, "cmdPause"},
        {&cmdStop, "cmdStop"},
        {&cmdNext, "cmdNext"},
        {&cmdOpen, "cmdOpen"},
        {&lblPlayList, "lblPlayList"},
        {&cmdAdd, "cmdAdd"},
        {&cmdClear, "cmdClear"},
        {&cmdRemove, "cmdRemove"},
        {&playList, "playList"},
        {&scrollSetter, "scrollSetter"},
        {&mnuMain, "mnuMain"},
        {&mnuPlayback, "mnuPlayback"},
        {&mnuPlay, "mnuPlay"},
        {&mnuStop, "mnuStop"},
        {&mnuPause, "mnuPause"},
        {&mnuNext, "mnuNext"},
        {&mnuPrevious, "mnuPrevious"},
        {&mnuCredits, "mnuCredits"},
        {&mnuOptions, "mnuOptions"},
        {&mnuRestore, "mnuRestore"},
        {&mnuExit, "mnuExit"},
    };
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("frmMain"));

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

    connect(&scrollSetter, &QTimer::timeout, this, &frmMain::scrollSetter_Timer);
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
    connect(&playList, &QListWidget::itemDoubleClicked, this, &frmMain::playList_DblClick);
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
    TrayStartupStep();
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

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &playList || watched == playList.viewport())
        return PlaylistEvent(watched, event);
    return QWidget::eventFilter(watched, event);
}

frmID3Tag& frmMain::ID3Tag() {
    if (!id3Tag_) {
        id3Tag_ = std::make_unique<frmID3Tag>(desktop);
        DescribeControls(*id3Tag_);
    }
    return *id3Tag_;
}

void frmMain::ShowTagWindow() { ID3Tag().Display(); }

void frmMain::ShowCredits() {
    if (!credits_) {
        credits_ = std::make_unique<frmCredits>(desktop);
        DescribeControls(*credits_);
        // Its close button ends it; let go of it once its close has run.
        connect(credits_.get(), &frmCredits::closed, this,
                [this] { credits_.release()->deleteLater(); });
    }
    credits_->show();
    credits_->raise();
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
