#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>

#include "ExitSignals.h"
#include "TrayIcon.h"

namespace vesk {

// The player's one notification-area icon: added once by the start-up
// sequence, removed on every way out. It turns the icon's events into
// requests; the player window decides what a restore or a menu means.
class modTaskBar : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(modTaskBar)

public:
    explicit modTaskBar(TrayIcon& tray, QObject* parent = nullptr);
    ~modTaskBar() override;

    // Adds the icon with the window's icon and caption as its tip, and the
    // window's menu for hosts that draw it themselves. Returns whether the icon
    // is shown: false when the desktop has no notification area or refused the
    // icon, and the player then runs without one.
    bool AddIcon(const QIcon& icon, const QString& tip, QMenu* menu = nullptr);
    // Harmless when there is no icon.
    void RemoveIcon();
    bool HasIcon() const;

signals:
    // A click or a double click on the icon.
    void restoreRequested();
    // The icon's context request, with the pointer's place on the screen.
    void menuRequested(const QPoint& globalPos);

private:
    void OnEvent(TrayIcon::Event event);

    TrayIcon& tray_;
    bool added_ = false;
    // While the icon is up, a terminating signal ends the run through the
    // event loop, so that the icon is taken away.
    std::unique_ptr<ExitSignals> exitSignals_;
};

}  // namespace vesk
