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

}  // namespace vesk
