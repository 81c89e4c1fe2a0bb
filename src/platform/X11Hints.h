#pragma once

class QWidget;

namespace vesk {

// Asks the window manager to leave this top-level window out of the taskbar
// (_NET_WM_STATE_SKIP_TASKBAR). Qt has no call for it. Call it before the
// window is mapped, on every show: a window manager drops the state of a
// window that was withdrawn. Does nothing on platforms other than X11.
void SetSkipTaskbar(QWidget& window);

// What the window manager's frame of a titled top-level window offers:
// always a title bar and a border that moves the window; a close button and
// resizing only when asked for; never a minimise or a maximise button, which
// none of the player's framed windows has. Qt's window flags say as much, but
// the Motif hints Qt derives from them leave the functions open (a title bar
// without buttons asks for none, which a window manager reads as "all");
// these hints name exactly the decorations and functions of the window. Call
// it before the window is mapped, on every show. X11 only; elsewhere it does
// nothing.
struct FrameHints {
    bool closes = false;
    bool resizes = false;
};
void SetFrameHints(QWidget& window, FrameHints frame);

// The Motif hints as SetFrameHints writes them: flags, functions, decorations.
struct MotifHints {
    unsigned flags, functions, decorations;
    bool operator==(const MotifHints&) const = default;
};
MotifHints MotifHintsFor(FrameHints frame);

}  // namespace vesk
