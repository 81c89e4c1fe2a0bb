#include "DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace vesk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

}  // namespace

DesktopNotification::DesktopNotification(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // Whether the body is read as markup decides whether an artist such as
    // "Simon & Garfunkel" must be escaped; asked once, without waiting.
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isValid()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
        Answered();
    });
}

void DesktopNotification::Show(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) return;
    if (waiting_) {
        pending_ = true;
        pendingSummary_ = summary;
        pendingBody_ = body;
        return;
    }
    Send(summary, body);
}

void DesktopNotification::Send(const QString& summary, const QString& body) {
    waiting_ = true;
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    // app name, id to replace, icon, summary, body, actions, hints, timeout
    // (-1: the server's default, about as long as the pop-up stays).
    notify << QCoreApplication::applicationName() << lastId_ << QStringLiteral("org.vesk.Vesk")
           << summary << (bodyMarkup_ ? body.toHtmlEscaped() : body) << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.vesk.Vesk")},
                          {QStringLiteral("category"), QStringLiteral("x-vesk.track")}}
           << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid()) lastId_ = reply.value();
        w->deleteLater();
        Answered();
    });
}

void DesktopNotification::Answered() {
    waiting_ = false;
    if (!pending_) return;
    pending_ = false;
    Send(pendingSummary_, pendingBody_);
}

bool DesktopNotification::PopUpCanSlide() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool NotifyInsteadOfPopUp(const QString& song, const QString& artist) {
    if (DesktopNotification::PopUpCanSlide()) return false;
    // One for the run, owned by the application and gone with it.
    static QPointer<DesktopNotification> notification;
    if (!notification) notification = new DesktopNotification(QDBusConnection::sessionBus(), qApp);
    notification->Show(song, artist);
    return true;
}

}  // namespace vesk
