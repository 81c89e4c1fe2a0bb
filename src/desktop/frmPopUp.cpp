#include "frmPopUp.h"

#include <QCloseEvent>
#include <algorithm>
#include <cmath>

#include "ControlTable.h"
#include "Twips.h"
#include "WindowFrame.h"
#include "X11Hints.h"

namespace vesk {

namespace {

constexpr int kClientWidth = 2760;
constexpr int kClientHeight = 1410;
// The course's pace: 50 twips every 10 ms.
constexpr int kStep = 50;
constexpr int kStepMs = 10;
constexpr int kLongestStepMs = 34;
constexpr int kFirstDelayMs = 500;
constexpr int kPauseMs = 3000;

// A step lasts one picture of the screen (60 a second on most) and goes as
// far as the course goes in that time: steps at 100 a second would move the
// window where nobody sees it, and each move costs the window system up to
// four round trips and the player a dozen wake-ups. A screen faster than 100
// pictures a second gets 10 ms steps; one that says it shows fewer than 30
// is taken at 30, and one that says nothing at 100.
int StepMsAt(double refreshRate) {
    if (!(refreshRate > 0)) return kStepMs;
    const double ms = std::ceil(1000.0 / refreshRate);
    return static_cast<int>(std::clamp(ms, double(kStepMs), double(kLongestStepMs)));
}

}  // namespace

frmPopUp::frmPopUp(Desktop& desktop)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lblArtist(new Label(this)),
      lblSong(new Label(this)),
      desktop_(desktop),
      twipsPerPixel_(desktop.TwipsPerPixel()),
      stepMs_(StepMsAt(desktop.RefreshRate())),
      stepTwips_(kStep * stepMs_ / kStepMs) {
    setObjectName("frmPopUp");
    setWindowTitle("Vesk - Current Song");
    // Spoken by a screen reader as it comes up, without taking the focus.
    SetWindowRole(*this, QAccessible::Notification);
    setAttribute(Qt::WA_DeleteOnClose);
    // An announcement must not take the keyboard from whatever the user is doing.
    setAttribute(Qt::WA_ShowWithoutActivating);

    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::black);
    look.setColor(QPalette::WindowText, Qt::white);
    setPalette(look);
    setAutoFillBackground(true);

    // White text on the window's black, which shows through the labels.
    // clang-format off
    const Control controls[] = {
        {lblArtist, "lblArtist", {{120, 240, 2535, 255}}, {.text = Qt::white}, "Artist"},
        {lblSong,   "lblSong",   {{120, 600, 2535, 255}}, {.text = Qt::white}, "Song"},
        {&tmrPopUp, "tmrPopUp"},
    };
    // clang-format on
    ApplyControls(controls, twipsPerPixel_);
    lblArtist->SetElided(false);
    lblSong->SetElided(false);
    resize(ToPixels(kClientWidth), ToPixels(kClientHeight));

    // Load: just below the bottom edge, the right edge 100 twips in from the
    // screen's right edge.
    const QSize screen = desktop_.ScreenSizeTwips();
    top_ = screen.height() + 10;
    move(ToPixels(screen.width() - (Width() + 100)), ToPixels(top_));
    rising_ = true;

    // A coarse timer may fire up to 5 % early or late: the pause would last
    // anywhere from 2.85 to 3.15 s and the steps would bunch up.
    tmrPopUp.setTimerType(Qt::PreciseTimer);
    connect(&tmrPopUp, &QTimer::timeout, this, &frmPopUp::tmrPopUp_Timer);
    tmrPopUp.start(kFirstDelayMs);
}

frmPopUp::~frmPopUp() = default;

void frmPopUp::tmrPopUp_Timer() {
    tmrPopUp.setInterval(stepMs_);
    const int screenHeight = desktop_.ScreenSizeTwips().height();
    if (rising_) {
        SetTop(Top() - stepTwips_);
        if (Top() <= screenHeight - (Height() - 10)) {
            tmrPopUp.setInterval(kPauseMs);
            rising_ = false;
        }
    } else {
        SetTop(Top() + stepTwips_);
        if (Top() >= screenHeight + 10) {
            tmrPopUp.stop();
            close();
        }
    }
}

void frmPopUp::showEvent(QShowEvent* event) {
    // Before it is mapped, on every show: no taskbar button.
    SetSkipTaskbar(*this);
    // Sizable, with a close box; no minimise or maximise button.
    SetFrameHints(*this, {.closes = true, .resizes = true});
    QWidget::showEvent(event);
}

void frmPopUp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window manager that offers minimise or maximise anyway (openbox
    // does, whatever the hints say): the announcement stays as it is, on
    // its course; a minimised one would come back only with the next track.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(Qt::WindowNoState);
}

void frmPopUp::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!framed_ && HasFrame(*this)) {
        framed_ = true;
        TakeFrame();
    }
}

void frmPopUp::TakeFrame() {
    // Until now the window was placed by its inner size: its right edge stood
    // 100 twips in by its inner width, and a rise made while it was hidden
    // ended by its inner height. With the frame, the outer size counts. The
    // top is the one the course gave it: a window manager that would not
    // have it there (openbox keeps a part of every frame on the screen) moves
    // it again, and the course goes on from where it is.
    int top = top_;
    const bool pausing = !rising_ && tmrPopUp.interval() == kPauseMs;
    if (pausing) top -= PixelsToTwips(frameGeometry().height() - height(), twipsPerPixel_);
    const QSize screen = desktop_.ScreenSizeTwips();
    top_ = top;
    move(ToPixels(screen.width() - (Width() + 100)), ToPixels(top));
}

void frmPopUp::closeEvent(QCloseEvent* event) {
    ended_ = true;
    tmrPopUp.stop();
    QWidget::closeEvent(event);
}

int frmPopUp::ToPixels(int twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

int frmPopUp::Top() const { return PixelsToTwips(frameGeometry().top(), twipsPerPixel_); }
int frmPopUp::Left() const { return PixelsToTwips(frameGeometry().left(), twipsPerPixel_); }
int frmPopUp::Width() const { return PixelsToTwips(frameGeometry().width(), twipsPerPixel_); }
int frmPopUp::Height() const { return PixelsToTwips(frameGeometry().height(), twipsPerPixel_); }

void frmPopUp::SetTop(int twips) {
    top_ = twips;
    move(frameGeometry().left(), ToPixels(twips));
}

}  // namespace vesk
