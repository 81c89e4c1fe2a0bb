#pragma once

#include <QByteArray>

namespace vesk {

// The player places its own windows: the player window at start-up, the
// pop-up's slide from below the screen. Wayland compositors do not let a
// client place its windows, so on a Wayland session that also offers an X
// server (XWayland) the player runs on X. The user's own choice of a Qt
// platform always stands.

struct PlatformEnvironment {
    QByteArray qtPlatform;      // QT_QPA_PLATFORM
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray display;         // DISPLAY
};

// The value for QT_QPA_PLATFORM, or empty to leave Qt's own choice. When X is
// chosen, Wayland stays as the fallback should the X server not answer.
QByteArray ChooseQtPlatform(const PlatformEnvironment& env);

// Reads the environment and sets QT_QPA_PLATFORM by that choice. Call before
// the application object is made.
void ApplyQtPlatformChoice();

}  // namespace vesk
