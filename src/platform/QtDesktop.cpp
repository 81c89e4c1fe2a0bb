#include "QtDesktop.h"

#include <malloc.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScreen>

#include "Twips.h"

namespace vesk {

QtDesktop::QtDesktop(std::function<int()> countSoundDevices)
    : countSoundDevices_(std::move(countSoundDevices)) {}

void QtDesktop::Beep() { QApplication::beep(); }

int QtDesktop::SoundDeviceCount() { return countSoundDevices_ ? countSoundDevices_() : 0; }

void QtDesktop::ShowMessage(Icon icon, const QString& text, const QString& title) {
    QMessageBox box(icon == Icon::Critical ? QMessageBox::Critical : QMessageBox::Warning, title,
                    text, QMessageBox::Ok);
    box.exec();
}

QString QtDesktop::GetOpenFileName(const QString& title, const QString& filter) {
    // getOpenFileName allows one existing file only and has no read-only choice.
    const QString path = QFileDialog::getOpenFileName(nullptr, title, QString(), filter);
    // The dialog's model, icons and completer are gone now; hand their heap
    // back to the system rather than carry it for the rest of the run. The
    // pixmaps its icons and style left in the cache go too (about 0.3 MiB);
    // whatever the windows still draw is rendered again on demand.
    QPixmapCache::clear();
    malloc_trim(0);
    return path;
}

QSize QtDesktop::ScreenSizeTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const double tpp = TwipsPerPixel();
    const QSize px = screen->geometry().size();
    return {PixelsToTwips(px.width(), tpp), PixelsToTwips(px.height(), tpp)};
}

double QtDesktop::TwipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

double QtDesktop::RefreshRate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0;
}

}  // namespace vesk
