#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "TrayIcon.h"

namespace vesk {

// The notification-area icon through Qt: XEmbed or a StatusNotifierItem host,
// whichever the desktop offers. A StatusNotifierItem host draws the icon's
// menu itself from the menu exported over D-Bus; on an XEmbed host the icon is
// a window of ours, and its clicks are reported when the button is released.
// Show answers at once; the icon itself appears from the event loop.
class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    bool IsAvailable() const override;
    bool Show(const QIcon& icon, const QString& tip) override;
    void Remove() override;
    bool IsShown() const override;
    void SetHandler(Handler handler) override;
    void SetMenu(QMenu* menu) override;

private:
    class ReleaseFilter;

    void Raise(Event event);
    // Makes the icon and puts it up, unless it was taken away meanwhile.
    void Install();

    // Made at the event loop's first turn after Show, once the window that
    // asked for it is up: making it looks for a StatusNotifierItem host on the
    // session bus and makes the XEmbed icon window, none of which the
    // window's first paint needs.
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon image_;
    QString tip_;
    QMenu* menu_ = nullptr;
    bool wanted_ = false;  // shown, or to be once made
    QObject installs_;     // the pending Install goes with the object
    Handler handler_;
    std::unique_ptr<ReleaseFilter> releases_;
};

}  // namespace vesk
