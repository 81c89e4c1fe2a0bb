#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vesk {

// A desktop notification (org.freedesktop.Notifications over the session
// bus): the track announcement where the pop-up cannot slide, that is on a
// Wayland session without an X server, where a client may not place its
// windows. Each new announcement replaces the previous one, as the pop-up's
// lines change for a new track. Without a notification server it shows
// nothing and reports nothing.
class DesktopNotification : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(DesktopNotification)

public:
    explicit DesktopNotification(QDBusConnection bus, QObject* parent = nullptr);

    // Sends the notification; returns at once (the server answers later).
    void Show(const QString& summary, const QString& body);

    // Whether this display lets the pop-up place itself: false on Wayland.
    static bool PopUpCanSlide();

private:
    void Send(const QString& summary, const QString& body);
    void Answered();

    QDBusConnection bus_;
    uint lastId_ = 0;          // the notification a new one replaces
    bool bodyMarkup_ = false;  // the server reads the body as markup
    // While the server has not answered (whether it reads markup, or the id
    // of the last notification, which the next must replace), the latest
    // announcement waits; one that waited and was overtaken is not sent.
    bool waiting_ = true;
    bool pending_ = false;
    QString pendingSummary_, pendingBody_;
};

// The announcement's hook: on a display where the pop-up cannot slide, sends
// song and artist as a desktop notification and returns true; elsewhere does
// nothing and returns false, and the pop-up is shown as always.
bool NotifyInsteadOfPopUp(const QString& song, const QString& artist);

}  // namespace vesk
