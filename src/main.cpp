// The composition root: the command line read, the real services in, the
// player window loaded, the event loop run; or, when a player already runs in
// this session, the files handed to it.
//
//   vesk [FILE|file:URI]...

#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "EngineMediaPlayer.h"
#include "HandOver.h"
#include "Mpris.h"
#include "PlatformChoice.h"
#include "QtDesktop.h"
#include "QtTrayIcon.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "frmMain.h"

#ifndef VESK_VERSION
#define VESK_VERSION "unknown"
#endif

namespace {

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
    // Read before any window or bus: --help works on a console without either.
    const vesk::CommandLine line =
        vesk::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), CurrentDirectory());
    switch (line.action) {
        case vesk::CommandLine::Action::kHelp:
            std::fputs(vesk::HelpText().c_str(), stdout);
            return 0;
        case vesk::CommandLine::Action::kVersion:
            std::printf("vesk %s\n", VESK_VERSION);
            return 0;
        case vesk::CommandLine::Action::kUsageError:
            for (const std::string& problem : line.problems)
                std::fprintf(stderr, "%s\n", problem.c_str());
            std::fprintf(stderr, "%s\n", vesk::kUsage);
            return 2;
        case vesk::CommandLine::Action::kRun:
            break;
    }
    for (const std::string& problem : line.problems) std::fprintf(stderr, "%s\n", problem.c_str());

    // A player already runs in this session: it takes the files before this
    // launch starts Qt's GUI, a display connection or GStreamer, so that
    // handing them over costs little more than the bus round trip.
    const vesk::HandOverResult early = vesk::HandOverToRunningPlayer(line.files);
    if (early == vesk::HandOverResult::kHandedOver) return 0;

    vesk::ApplyQtPlatformChoice();  // X rather than Wayland where both exist
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    // The desktop id of the menu entry: what a Wayland compositor matches the
    // window with (on X the entry's StartupWMClass does it).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vesk.Vesk"));
    // The player window is not closed by the user (it has no frame); Exit
    // and the tray end the run. A closed tool window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Taking the name decides who is the player: another launch may have
    // taken it since. One that held it and did not answer is not asked again.
    vesk::SingleInstance instance(vesk::SessionBusIfAny());
    if (instance.OtherIsRunning() && early != vesk::HandOverResult::kNoAnswer &&
        instance.HandOver(line.files))
        return 0;

    // The media engine starts in a process of its own now, while the window is built.
    vesk::EngineMediaPlayer player;
    vesk::QtDesktop desktop([&player] { return player.CountAudioOutputDevices(); });
    vesk::QtTrayIcon tray;
    vesk::frmMain window(player, desktop, &tray, vesk::SettingsDirectory());
    vesk::Mpris mpris(window);  // media keys; nothing without a session bus
    window.Load();
    if (!line.files.empty()) window.AddAndPlay(line.files);
    instance.Serve(window);
    return QApplication::exec();
}
