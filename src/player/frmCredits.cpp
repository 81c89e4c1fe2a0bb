#include "frmCredits.h"

#include <QCloseEvent>

#include "ControlTable.h"
#include "Icons.h"
#include "Placement.h"
#include "Twips.h"
#include "WindowFont.h"
#include "WindowFrame.h"
#include "X11Hints.h"

namespace vesk {

namespace {
constexpr int kWidth = 5190;  // twips
constexpr int kHeight = 2280;
}  // namespace

frmCredits::frmCredits(Desktop& desktop)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      desktop_(desktop),
      twipsPerPixel_(desktop.TwipsPerPixel()) {
    UseWindowFont(*this);
    KeepTextsWhenInactive(*this);
    setWindowTitle(QStringLiteral("Credits"));
    SetWindowRole(*this, QAccessible::Dialog);
    setObjectName(QStringLiteral("frmCredits"));
    setFixedSize(Px(kWidth), Px(kHeight));

    const Look small{.arialPoints = 8.25};
    const Look picture{.background = QColor(0xC0, 0xC0, 0xC0), .centred = true};
    // clang-format off
    const Control controls[] = {
        {&Picture1,   "Picture1",   {{4080, 240, 495, 495}},  picture, "Picture of the player"},
        {&lblName,    "lblName",    {{360, 120, 3375, 495}},  small,   "Name"},
        {&lblVersion, "lblVersion", {{360, 720, 2655, 255}},  {},      "Version"},
        {&lblAbout,   "lblAbout",   {{360, 1080, 4695, 735}}, small,   "About"},
        {&lblMakers,  "lblMakers",  {{360, 1800, 3615, 255}}, {},      "Makers"},
    };
    // clang-format on
    ApplyControls(controls, twipsPerPixel_);
    DrawPicture();

    lblName.setText(QStringLiteral("Vesk\nA small MP3 player for the desktop"));
    lblVersion.setText(QStringLiteral("Version 0.1"));
    lblAbout.setText(
        QStringLiteral("Playback by GStreamer, windows by Qt. Bitrate,\n"
                       "frequency, mode and tag are read from the file\n"
                       "itself; only the pop-up setting is kept between runs."));
    lblMakers.setText(QStringLiteral("Written by the Vesk developers."));
    Load();
}

void frmCredits::Load() { Place(kWidth, kHeight); }

void frmCredits::Place(double width, double height) {
    const QSize screen = desktop_.ScreenSizeTwips();
    const QPoint at = PlacementTwips(screen.width(), screen.height(), width, height);
    move(Px(at.x()), Px(at.y()));
}

void frmCredits::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Placed by its inner size before the window manager framed it; once it
    // has, by its outer size.
    if (framed_ || !HasFrame(*this)) return;
    framed_ = true;
    const QRect outer = frameGeometry();
    Place(outer.width() * twipsPerPixel_, outer.height() * twipsPerPixel_);
}

int frmCredits::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmCredits::DrawPicture() {
    // At the device pixels of the screen the window is on: a picture drawn
    // at the logical size would be blown up, blurred, on a scaled screen.
    Picture1.setPixmap(
        PlayerPixmap(qMin(Picture1.width(), Picture1.height()), devicePixelRatioF()));
}

void frmCredits::showEvent(QShowEvent* event) {
    DrawPicture();  // the screen is known for sure once it is shown
    // Before the window is mapped: a tool window has no taskbar button.
    SetSkipTaskbar(*this);
    SetFrameHints(*this, {.closes = true});
    QWidget::showEvent(event);
}

void frmCredits::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

}  // namespace vesk
