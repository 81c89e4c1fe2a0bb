// Playlist editing (the add window, drops, Remove, the Delete key, Clear, the
// double-click) and the volume and balance sliders of the player window.

#include "frmMain.h"

namespace vesk {

// Whatever the playlist code keeps beside the window (the add window).
struct PlaylistParts {};

void PlaylistPartsDeleter::operator()(PlaylistParts* parts) const { delete parts; }

void frmMain::SetUpPlaylist() {}

bool frmMain::PlaylistEvent(QObject*, QEvent*) { return false; }

void frmMain::ShowAddWindow() {}

frmAdd* frmMain::AddWindow() const { return nullptr; }

void frmMain::ClearCommand() {}

void frmMain::RemoveCommand() {}

void frmMain::playList_DeleteKey() {}

void frmMain::playList_Drop(const QMimeData&) {}

void frmMain::playList_DblClick(QListWidgetItem* item) {
    // The click has selected the entry under the pointer; play it.
    if (item) SetListIndex(playList.row(item));
    PlayCommand();
}

void frmMain::scrollVolume_Change() {}

void frmMain::scrollVolume_Scroll(int) {}

void frmMain::scrollBalance_Change() {}

void frmMain::lblMinVolume_Click() {}

void frmMain::lblMaxVolume_Click() {}

void frmMain::lblBalanceLeft_Click() {}

void frmMain::lblBalanceCenter_Click() {}

void frmMain::lblBalanceRight_Click() {}

}  // namespace vesk
