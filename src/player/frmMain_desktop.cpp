// The player window on the desktop: the tray icon, the window-state rule, the
// Options window and the track announcement.

#include <QPointer>

#include "DesktopNotification.h"
#include "Icons.h"
#include "SettingsLocation.h"
#include "WindowFrame.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"
#include "modTaskBar.h"

namespace vesk {

void frmMain::SetUpDesktop() {
    if (!tray) return;
    taskBar_ = std::make_unique<modTaskBar>(*tray);
    connect(taskBar_.get(), &modTaskBar::restoreRequested, this, &frmMain::Restore);
    // The menu comes up with the player brought forward, but a hidden player
    // stays hidden: the menu's own Restore shows it.
    connect(taskBar_.get(), &modTaskBar::menuRequested, this, [this](const QPoint& at) {
        raise();
        activateWindow();
        mnuMain.popup(at);
    });
}

void frmMain::TrayStartupStep() {
    trayStepDone_ = true;
    if (taskBar_) taskBar_->AddIcon(PlayerIcon(), windowTitle(), &mnuMain);
}

void frmMain::RemoveTrayIcon() {
    if (taskBar_) taskBar_->RemoveIcon();
}

bool frmMain::SkipsTaskbar() const {
    if (trayStepDone_) return taskBar_ && taskBar_->HasIcon();
    // The first show comes before the tray step: whether there will be an icon.
    return tray && tray->IsAvailable();
}

void frmMain::WindowStateRule() {
    // Without an icon nothing could bring a hidden window back: then the
    // window minimises as any other, with its taskbar entry.
    if ((windowState() & Qt::WindowMinimized) && SkipsTaskbar()) hide();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

void frmMain::Restore() {
    setWindowState(windowState() &
                   ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    show();
    // After show: a window that is not mapped cannot be brought forward.
    raise();
    activateWindow();
}

const QString& frmMain::SettingsFolder() {
    if (settingsDir.isEmpty()) settingsDir = SettingsDirectory();
    return settingsDir;
}

frmOptions& frmMain::Options() {
    if (!options_) {
        options_ = std::make_unique<frmOptions>(desktop, SettingsFolder());
    }
    return *options_;
}

void frmMain::ShowOptions() { BringBack(Options()); }

frmPopUp* frmMain::PopUp() const {
    frmPopUp* popUp = popUp_.data();
    return popUp && !popUp->Ended() ? popUp : nullptr;
}

void frmMain::AnnounceTrack() {
    // A pop-up on its course is reused: new lines at once, the course goes on.
    QPointer<frmPopUp>& held = popUp_;
    // One that has ended (closed, its deletion still pending) is not reused.
    if (held && held->Ended()) delete held.data();
    if (!held) {
        held = new frmPopUp(desktop);  // owns itself: deleted when its course ends or it is closed
    }
    frmPopUp& popUp = *held;
    popUp.lblSong->setText(lblSongName);
    popUp.lblArtist->setText(lblArtist);
    // Only a checked box (1) shows the pop-up: the dimmed third state (2),
    // which only a hand-edited settings file can give, counts as off.
    // Where the pop-up cannot place itself (Wayland without X), a desktop
    // notification announces the track instead.
    if (Options().PopUpState() == 1 &&
        !NotifyInsteadOfPopUp(popUp.lblSong->text(), popUp.lblArtist->text()))
        BringBack(popUp, false);  // never takes the keyboard
}

}  // namespace vesk
