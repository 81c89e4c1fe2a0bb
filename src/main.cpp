// The composition root: the real services in, the player window loaded, the
// event loop run. The player takes no command-line arguments.

#include <QApplication>

#include "GstMediaPlayer.h"
#include "Mpris.h"
#include "PlatformChoice.h"
#include "QtDesktop.h"
#include "QtTrayIcon.h"
#include "SettingsLocation.h"
#include "SoundDevices.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    vesk::ApplyQtPlatformChoice();  // X rather than Wayland where both exist
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    // The player window is not closed by the user (it has no frame); Exit
    // and the tray end the run. A closed tool window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    vesk::GstMediaPlayer player;  // the playbin comes with the first file
    vesk::QtDesktop desktop(&vesk::CountAudioOutputDevices);
    vesk::QtTrayIcon tray;
    vesk::frmMain window(player, desktop, &tray, vesk::SettingsDirectory());
    vesk::Mpris mpris(window);  // media keys; nothing without a session bus
    window.Load();
    return QApplication::exec();
}
