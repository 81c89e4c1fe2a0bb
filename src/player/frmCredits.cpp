#include "frmCredits.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <cmath>

#include "Icons.h"
#include "Placement.h"
#include "Twips.h"
#include "WindowFont.h"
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
    setWindowTitle(QStringLiteral("Credits"));
    setFixedSize(Px(kWidth), Px(kHeight));

    QPalette pal = Picture1.palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Picture1.setPalette(pal);
    Picture1.setAutoFillBackground(true);
    Picture1.setAlignment(Qt::AlignCenter);
    Picture1.setGeometry(Px(4080), Px(240), Px(495), Px(495));
    Picture1.setPixmap(PlayerPixmap(qMin(Picture1.width(), Picture1.height())));

    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    lblName.setFont(small);
    lblAbout.setFont(small);
    lblName.setText(QStringLiteral("Vesk\nA small MP3 player for the desktop"));
    lblVersion.setText(QStringLiteral("Version 0.1"));
    lblAbout.setText(
        QStringLiteral("Playback by GStreamer, windows by Qt. Bitrate,\n"
                       "frequency, mode and tag are read from the file\n"
                       "itself; only the pop-up setting is kept between runs."));
    lblMakers.setText(QStringLiteral("Written by the Vesk developers."));
    lblName.setGeometry(Px(360), Px(120), Px(3375), Px(495));
    lblVersion.setGeometry(Px(360), Px(720), Px(2655), Px(255));
    lblAbout.setGeometry(Px(360), Px(1080), Px(4695), Px(735));
    lblMakers.setGeometry(Px(360), Px(1800), Px(3615), Px(255));
    Load();
}

void frmCredits::Load() {
    const QSize screen = desktop_.ScreenSizeTwips();
    const QPoint at = PlacementTwips(screen.width(), screen.height(), kWidth, kHeight);
    move(Px(at.x()), Px(at.y()));
}

int frmCredits::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmCredits::showEvent(QShowEvent* event) {
    // Before the window is mapped: a tool window has no taskbar button.
    SetSkipTaskbar(*this);
    QWidget::showEvent(event);
}

void frmCredits::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

}  // namespace vesk
