#pragma once

class QWidget;

namespace vesk {

// Asks the window manager to leave this top-level window out of the taskbar
// (_NET_WM_STATE_SKIP_TASKBAR). Qt has no call for it. Call it before the
// window is mapped, on every show: a window manager drops the state of a
// window that was withdrawn. Does nothing on platforms other than X11.
void SetSkipTaskbar(QWidget& window);

}  // namespace vesk
