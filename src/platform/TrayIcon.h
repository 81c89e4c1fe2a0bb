#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;

namespace vesk {

// The player's icon in the desktop's notification area. The icon's events are
// handed to one handler; what they mean for the player is the caller's business.
class TrayIcon {
public:
    enum class Event {
        Trigger,      // a click with the primary button (reported at its release)
        DoubleClick,  // a double click with the primary button
        Context,      // a request for the context menu (the secondary button released)
        MiddleClick,
        Other,
    };
    using Handler = std::function<void(Event)>;

    virtual ~TrayIcon() = default;

    // Whether the desktop has a notification area to put an icon in.
    virtual bool IsAvailable() const = 0;
    // Puts the icon there; returns whether it is now shown.
    virtual bool Show(const QIcon& icon, const QString& tip) = 0;
    // Takes the icon away again; harmless when it is not shown.
    virtual void Remove() = 0;
    virtual bool IsShown() const = 0;
    virtual void SetHandler(Handler handler) = 0;
    // The menu of the icon, for hosts that draw an icon's menu themselves from
    // what the program exports (a StatusNotifierItem host). Elsewhere the icon
    // raises Context and the program opens the menu at the pointer. Call it
    // before Show; the menu must outlive the icon.
    virtual void SetMenu(QMenu* menu) = 0;
};

}  // namespace vesk
