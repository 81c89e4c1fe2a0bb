#pragma once

#include <QSystemTrayIcon>

#include "TrayIcon.h"

namespace vesk {

// The notification-area icon through Qt: XEmbed or a StatusNotifierItem host,
// whichever the desktop offers.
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

private:
    QSystemTrayIcon icon_;
    Handler handler_;
};

}  // namespace vesk
