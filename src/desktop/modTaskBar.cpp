/*
 * Stands between the tray icon and the player window: tray events come in through a handler and go
 * out as Qt signals. AddIcon makes a single attempt to show the icon and, if that succeeds, starts
 * catching exit signals. RemoveIcon undoes both and can run twice, on aboutToQuit and again from
 * the destructor.
 */
#include "modTaskBar.h"

#include <QCoreApplication>
#include <QCursor>

namespace vesk {

modTaskBar::modTaskBar(TrayIcon& tray, QObject* parent) : QObject(parent), tray_(tray) {
    tray_.SetHandler([this](TrayIcon::Event event) { OnEvent(event); });
    // The end of the event loop is a way out too, whoever ends it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &modTaskBar::RemoveIcon);
}

modTaskBar::~modTaskBar() {
    RemoveIcon();
    // The handler captures this, so the tray must not keep it beyond this object's life.
    tray_.SetHandler({});
}

bool modTaskBar::AddIcon(const QIcon& icon, const QString& tip, QMenu* menu) {
    // A repeated call changes nothing, even after a failed first attempt; it just reports whether
    // the icon is up.
    if (added_) return tray_.IsShown();
    added_ = true;
    if (menu) tray_.SetMenu(menu);
    if (!tray_.IsAvailable() || !tray_.Show(icon, tip)) {
        tray_.Remove();
        return false;
    }
    exitSignals_ = std::make_unique<ExitSignals>();
    return true;
}

void modTaskBar::RemoveIcon() {
    if (tray_.IsShown()) tray_.Remove();
    exitSignals_.reset();
}

bool modTaskBar::HasIcon() const { return tray_.IsShown(); }

void modTaskBar::OnEvent(TrayIcon::Event event) {
    switch (event) {
        case TrayIcon::Event::Trigger:
        case TrayIcon::Event::DoubleClick:
            emit restoreRequested();
            break;
        case TrayIcon::Event::Context:
            emit menuRequested(QCursor::pos());
            break;
        case TrayIcon::Event::MiddleClick:
        case TrayIcon::Event::Other:
            break;
    }
}

}  // namespace vesk
