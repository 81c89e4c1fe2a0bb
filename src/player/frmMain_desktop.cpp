// The player window on the desktop: the tray icon, the window-state rule, the
// Options window and the track announcement.

#include "frmMain.h"

namespace vesk {

// Whatever the desktop code keeps beside the window (tray, Options, pop-up).
struct DesktopParts {};

void DesktopPartsDeleter::operator()(DesktopParts* parts) const { delete parts; }

void frmMain::SetUpDesktop() {}

void frmMain::TrayStartupStep() {}

void frmMain::RemoveTrayIcon() {}

void frmMain::WindowStateRule() {}

void frmMain::Restore() {}

void frmMain::ShowOptions() {}

frmPopUp* frmMain::PopUp() const { return nullptr; }

void frmMain::AnnounceTrack() {}

}  // namespace vesk
