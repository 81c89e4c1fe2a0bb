// The player window on the desktop: the tray icon, the window-state rule, the
// Options window and the track announcement.

#include <QPointer>

#include "Accessibility.h"
#include "DesktopNotification.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"
#include "modTaskBar.h"

namespace vesk {

// Whatever the desktop code keeps beside the window (tray, Options, pop-up).
struct DesktopParts {
    ~DesktopParts() { delete popUp.data(); }

    std::unique_ptr<modTaskBar> taskBar;  // null without a tray
    bool trayStepDone = false;
    // Created at most once per run, on first touch; lives until the end.
    std::unique_ptr<frmOptions> options;
    // Ends itself (its course is over, or the user closed it); a live one is
    // deleted with the window.
    QPointer<frmPopUp> popUp;
};

void DesktopPartsDeleter::operator()(DesktopParts* parts) const { delete parts; }

void frmMain::SetUpDesktop() {
    desktopParts.reset(new DesktopParts);
    if (!tray) return;
    desktopParts->taskBar = std::make_unique<modTaskBar>(*tray);
    connect(desktopParts->taskBar.get(), &modTaskBar::restoreRequested, this, &frmMain::Restore);
    // The menu comes up with the player brought forward, but a hidden player
    // stays hidden: the menu's own Restore shows it.
    connect(desktopParts->taskBar.get(), &modTaskBar::menuRequested, this,
            [this](const QPoint& at) {
                raise();
                activateWindow();
                mnuMain.popup(at);
            });
}

void frmMain::TrayStartupStep() {
    desktopParts->trayStepDone = true;
    if (desktopParts->taskBar) desktopParts->taskBar->AddIcon(windowIcon(), windowTitle());
}

void frmMain::RemoveTrayIcon() {
    if (desktopParts->taskBar) desktopParts->taskBar->RemoveIcon();
}

bool frmMain::SkipsTaskbar() const {
    if (!desktopParts) return false;  // still under construction
    if (desktopParts->trayStepDone)
        return desktopParts->taskBar && desktopParts->taskBar->HasIcon();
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

frmOptions& frmMain::Options() {
    if (!desktopParts->options) {
        desktopParts->options = std::make_unique<frmOptions>(desktop, settingsDir);
        DescribeControls(*desktopParts->options);
    }
    return *desktopParts->options;
}

void frmMain::ShowOptions() {
    frmOptions& options = Options();
    options.show();
    options.raise();
    options.activateWindow();
}

frmPopUp* frmMain::PopUp() const {
    frmPopUp* popUp = desktopParts->popUp.data();
    return popUp && !popUp->Ended() ? popUp : nullptr;
}

void frmMain::AnnounceTrack() {
    // A pop-up on its course is reused: new lines at once, the course goes on.
    QPointer<frmPopUp>& held = desktopParts->popUp;
    // One that has ended (closed, its deletion still pending) is not reused.
    if (held && held->Ended()) delete held.data();
    if (!held) {
        held = new frmPopUp(desktop);  // owns itself: deleted when its course ends or it is closed
        DescribeControls(*held);
    }
    frmPopUp& popUp = *held;
    popUp.lblSong->setText(lblSongName.text());
    popUp.lblArtist->setText(lblArtist.text());
    // Where the pop-up cannot place itself (Wayland without X), a desktop
    // notification announces the track instead.
    if (Options().PopUpState() == 1 &&
        !NotifyInsteadOfPopUp(popUp.lblSong->text(), popUp.lblArtist->text()))
        popUp.show();
}

}  // namespace vesk
