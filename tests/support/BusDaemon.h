#pragma once

// A D-Bus daemon of a test's own, listening on a socket in the test's folder.
#include <QDBusConnection>
#include <QString>
#include <QTest>
#include <string>

#include "Media.h"

namespace vesk::testmedia {

class BusDaemon {
public:
    explicit BusDaemon(const std::string& socket)
        : address("unix:path=" + QString::fromStdString(socket)),
          process_({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + socket}) {}

    // True once a client can connect. The socket file is there as soon as the daemon
    // binds it, a moment before it listens, and a connection in between is refused.
    bool WaitUntilUp(int timeoutMs = 5000) const {
        return QTest::qWaitFor(
            [&] {
                const bool up = QDBusConnection::connectToBus(address, "bus-probe").isConnected();
                QDBusConnection::disconnectFromBus("bus-probe");
                return up;
            },
            timeoutMs);
    }

    const QString address;

private:
    ChildProcess process_;
};

}  // namespace vesk::testmedia
