// The player's composition root: the real services in, the player window
// loaded, the event loop run. The vesk launcher (main.cpp) calls it once the
// command line is read and no running player has taken the files.

#include "PlayerMain.h"

#include <QApplication>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "EngineMediaPlayer.h"
#include "Mpris.h"
#include "PlatformChoice.h"
#include "QtDesktop.h"
#include "QtTrayIcon.h"
#include "SingleInstance.h"
#include "SoundOutputs.h"
#include "frmMain.h"

extern "C" __attribute__((visibility("default"))) int VeskPlayerMain(int* argc, char** argv,
                                                                     const char* const* files,
                                                                     size_t fileCount,
                                                                     int askRunning) {
    const std::vector<std::string> paths(files, files + fileCount);
    vesk::ApplyQtPlatformChoice();  // X rather than Wayland where both exist
    // With no session bus the player uses none; said outright, so that Qt's
    // own bus users (the tray icon's) do not have the bus library start a bus
    // daemon for this session (autolaunch), which also costs every start the
    // launch of a program before the window shows.
    if (!vesk::SessionBusKnown()) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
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

    // The media engine runs in a process of its own. Started beside the window's
    // construction, GStreamer's start competes with it for the CPU and delays the
    // map; so it starts once the window is up (or at the first command before).
    vesk::EngineMediaPlayer player("autoaudiosink", vesk::LaunchEngineProcess,
                                   vesk::EngineMediaPlayer::kTrialSettleMs,
                                   vesk::EngineMediaPlayer::EngineStart::kWhenAsked);
    // The sound-card test comes before the window shows. A sound server or a
    // sound card seen at once answers it without waiting for the engine's
    // start; only when neither is seen is the engine asked to count.
    vesk::QtDesktop desktop([&player] {
        const int seen = vesk::QuickSoundOutputCount(vesk::SoundPlacesFromEnvironment());
        return seen > 0 ? seen : player.CountAudioOutputDevices();
    });
    vesk::QtTrayIcon tray;
    vesk::frmMain window(player, desktop, &tray);
    // The settings folder is found, and made where it is missing, once the
    // window is up, or while the sound-card box waits.
    QTimer::singleShot(0, &window, [&window] { window.SettingsFolder(); });
    window.Load();
    QTimer::singleShot(0, &window, [&player] { player.Start(); });
    // Media keys and the desktop's media widgets, on the bus once the window
    // is up (the first turn of the event loop); nothing without a session bus.
    std::optional<vesk::Mpris> mpris;
    QTimer::singleShot(0, &window, [&] { mpris.emplace(window); });
    if (!paths.empty()) window.AddAndPlay(paths);
    instance.Serve(window);
    return QApplication::exec();
}
