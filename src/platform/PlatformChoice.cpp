/*
 * Derives Qt's platform setting from four environment variables, with the decision kept apart from
 * reading and writing them.
 */
#include "PlatformChoice.h"

#include <QtGlobal>

namespace vesk {

QByteArray ChooseQtPlatform(const PlatformEnvironment& env) {
    if (!env.qtPlatform.isEmpty()) return {};
    const bool wayland = !env.waylandDisplay.isEmpty() || env.sessionType == "wayland";
    // WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 passes on to "xcb;wayland"; without DISPLAY the
    // result is empty.
    if (!wayland || env.display.isEmpty()) return {};
    return QByteArrayLiteral("xcb;wayland");
}

void ApplyQtPlatformChoice() {
    const QByteArray choice =
        ChooseQtPlatform({qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                          qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY")});
    if (!choice.isEmpty()) qputenv("QT_QPA_PLATFORM", choice);
}

}  // namespace vesk
