#include "QtWindowSystem.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

namespace vesk {

void SendWindowRequests() {
    if (!qGuiApp) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers as X too, without a connection.
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

}  // namespace vesk
