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

    QSystemTrayIcon icon_;
    Handler handler_;
    std::unique_ptr<ReleaseFilter> releases_;
};

}  // namespace vesk
