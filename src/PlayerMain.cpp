// The player's composition root: the real services in, the player window
// loaded, the event loop run. The vesk launcher (main.cpp) calls it once the
// command line is read and no running player has taken the files.

#include "PlayerMain.h"

#include <QApplication>
#include <string>
#include <vector>

#include "EngineMediaPlayer.h"
#include "Mpris.h"
#include "PlatformChoice.h"
#include "QtDesktop.h"
#include "QtTrayIcon.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "frmMain.h"

extern "C" __attribute__((visibility("default"))) int VeskPlayerMain(int* argc, char** argv,
                                                                     const char* const* files,
                                                                     size_t fileCount,
                                                                     int askRunning) {
    const std::vector<std::string> paths(files, files + fileCount);
    vesk::ApplyQtPlatformChoice();  // X rather than Wayland where both exist
    QApplication app(*argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    // The desktop id of the menu entry: what a Wayland compositor matches the
    // window with (on X the entry's StartupWMClass does it).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vesk.Vesk"));
    // The player window is not closed by the user (it has no frame); Exit
    // and the tray end the run. A closed tool window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Taking the name decides who is the player: another launch may have
    // taken it since the launcher asked.
    vesk::SingleInstance instance(vesk::SessionBusIfAny());
    if (instance.OtherIsRunning() && askRunning && instance.HandOver(paths)) return 0;

    // The media engine starts in a process of its own now, while the window is built.
    vesk::EngineMediaPlayer player;
    vesk::QtDesktop desktop([&player] { return player.CountAudioOutputDevices(); });
    vesk::QtTrayIcon tray;
    vesk::frmMain window(player, desktop, &tray, vesk::SettingsDirectory());
    vesk::Mpris mpris(window);  // media keys; nothing without a session bus
    window.Load();
    if (!paths.empty()) window.AddAndPlay(paths);
    instance.Serve(window);
    return QApplication::exec();
}
