#pragma once

#include <QWidget>

namespace vesk {

// Whether a window manager has framed this top-level window. Qt knows a
// frame's extents only once the window has been mapped; until then, and where
// nothing draws a frame, the outer size is the inner one.
inline bool HasFrame(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    return outer != window.geometry() && outer.contains(window.geometry());
}

// Shows a top-level window the user has asked for: brought back from
// minimised (a window manager's minimise button, and a desktop without a
// taskbar to bring it back from), raised, and given the keyboard unless it
// must not take it.
inline void BringBack(QWidget& window, bool activate = true) {
    if (window.windowState() & Qt::WindowMinimized)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    // After show: a window that is not mapped cannot be brought forward.
    window.raise();
    if (activate) window.activateWindow();
}

}  // namespace vesk
