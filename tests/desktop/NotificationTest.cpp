// The announcement as a desktop notification, against a notification server
// of the test's own on a private bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTest>
#include <QVariantMap>
#include <memory>

#include "BusDaemon.h"
#include "DesktopNotification.h"
#include "Media.h"

namespace vesk {
namespace {

using testmedia::BusDaemon;
using testmedia::TempDir;

// Stands in for the desktop's notification service and records what it is sent. The class info
// names the D-Bus interface its slots are exported under; without it Qt would make up a name from
// the class, and calls to the standard interface would not reach them.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint replaces;
        QString summary, body;
    };
    QStringList capabilities;
    std::vector<Shown> shown;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        shown.push_back({replaces, summary, body});
        // The size is taken after the push, so the first id is 41 and the second 42.
        return 40 + uint(shown.size());
    }
    // Qt sends non-const reference parameters as further return values, so the reply carries four
    // strings.
    QString GetServerInformation(QString&, QString&, QString&) { return {}; }
};

// A bus daemon of the test's own, with a notification server on it.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string socket = dir.File("bus");
        daemon = std::make_unique<BusDaemon>(socket);
        ASSERT_TRUE(daemon->WaitUntilUp());
        address = daemon->address;
    }
    // The object is registered before the service name, so whoever sees the name finds the object
    // behind it.
    void Serve(QStringList capabilities) {
        server.capabilities = std::move(capabilities);
        QDBusConnection bus = QDBusConnection::connectToBus(address, "server");
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &server,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    }
    // Qt keeps a connection under its name until told otherwise; the next test would get this one
    // back instead of connecting to its own daemon.
    void TearDown() override {
        QDBusConnection::disconnectFromBus("server");
        QDBusConnection::disconnectFromBus("client");
    }
    QDBusConnection Client() { return QDBusConnection::connectToBus(address, "client"); }

    // The folder is declared before the daemon, so it outlives the daemon whose socket lies in it.
    TempDir dir;
    std::unique_ptr<BusDaemon> daemon;
    QString address;
    NotificationServer server;
};

TEST_F(Notifications, SongIsTheSummaryArtistTheBodyAndEachReplacesTheLast) {
    Serve({"body", "body-markup"});
    {
        DesktopNotification notification(Client());
        notification.Show("Song <1>", "Simon & Garfunkel");  // before the server has answered
        // Waiting runs the event loop, which server and client share in this thread; without it no
        // call would be delivered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 5000));
        notification.Show("Next song", "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 2; }, 5000));
    }
    EXPECT_EQ(server.shown[0].summary, "Song <1>") << "the summary is plain text";
    EXPECT_EQ(server.shown[0].body, "Simon &amp; Garfunkel") << "the body is markup here";
    EXPECT_EQ(server.shown[0].replaces, 0u);
    EXPECT_EQ(server.shown[1].summary, "Next song");
    // 41 is the id the server gave the first notification, so the second takes its place.
    EXPECT_EQ(server.shown[1].replaces, 41u);
}

TEST_F(Notifications, ServerWithoutMarkupGetsTheArtistAsItIs) {
    Serve({"body"});
    DesktopNotification notification(Client());
    notification.Show("Song", "Simon & Garfunkel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 5000));
    EXPECT_EQ(server.shown[0].body, "Simon & Garfunkel");
}

// Serve is not called, so the bus is up but nobody owns the service name.
TEST_F(Notifications, NoServerOnTheBusIsNoFailure) {
    DesktopNotification notification(Client());
    notification.Show("Song", "Artist");
    QTest::qWait(100);  // the bus's error answers arrive and are dropped
}

// A false result leaves the announcement to the pop-up. The platform is checked first because the
// expectations hold only off Wayland.
TEST(NotifyInsteadOfPopUp, OnlyWhereThePopUpCannotSlide) {
    ASSERT_NE(QGuiApplication::platformName(), "wayland");
    EXPECT_TRUE(DesktopNotification::PopUpCanSlide());
    EXPECT_FALSE(NotifyInsteadOfPopUp("Song", "Artist"));
}

}  // namespace
}  // namespace vesk

#include "NotificationTest.moc"
