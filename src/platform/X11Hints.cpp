/*
 * Sets two properties of a top-level window that X11 window managers read, over the connection Qt
 * already holds. Both setters get the connection, turn property names into atoms, write to the
 * window's X id and flush; without a connection or an atom they return with nothing changed. No
 * atom or state is kept between calls.
 */
#include "X11Hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesk {

namespace {

// The 0 lets the server create a name it has not met, so XCB_ATOM_NONE means the request failed.
// Waits for the server's answer; the reply is malloc'd by xcb and must be freed here.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Null on other platforms and before the application object exists. The connection stays Qt's:
// never disconnect it.
xcb_connection_t* X11Connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The Motif window manager hints (_MOTIF_WM_HINTS), as every X11 window
// manager that reads them knows them.
constexpr unsigned kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned kFuncResize = 2, kFuncMove = 4, kFuncClose = 32;
constexpr unsigned kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8;

}  // namespace

// With closes alone, functions are 4 | 32 = 36 and decorations 2 | 8 = 10; with resizes too, 38
// and 14.
MotifHints MotifHintsFor(FrameHints frame) {
    MotifHints hints{kHintsFunctions | kHintsDecorations, kFuncMove, kDecorBorder | kDecorTitle};
    if (frame.closes) hints.functions |= kFuncClose;
    if (frame.resizes) {
        hints.functions |= kFuncResize;
        hints.decorations |= kDecorResizeHandle;
    }
    return hints;
}

void SetFrameHints(QWidget& window, FrameHints frame) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE) return;
    const MotifHints hints = MotifHintsFor(frame);
    // flags, functions, decorations, input mode, status
    const uint32_t values[5] = {hints.flags, hints.functions, hints.decorations, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), motif,
                        motif, 32, 5, values);
    // xcb queues its requests; unflushed, the hints might arrive only after the window is mapped.
    xcb_flush(c);
}

void SetSkipTaskbar(QWidget& window) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;

    // Keep whatever states are set already; Qt merges its own into them too.
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes, four to an atom: 12 bytes give three atoms.
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t a : atoms)
        if (a == skip) return;
    atoms.push_back(skip);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
}

}  // namespace vesk
