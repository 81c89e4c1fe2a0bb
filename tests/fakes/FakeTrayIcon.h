#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

#include "TrayIcon.h"

namespace vesk {

// A notification area for window tests: records what was done to the icon
// ("Show(Vesk)", "Remove") and lets the test raise the icon's events.
class FakeTrayIcon : public TrayIcon {
public:
    bool available = true;
    bool refuses = false;  // Show fails although the area is there
    bool shown = false;
    QIcon icon;
    QString tip;
    QMenu* menu = nullptr;
    std::vector<std::string> calls;
    // Runs inside Show, so a test can see the state the program is in then.
    std::function<void()> onShow;

    bool IsAvailable() const override { return available; }
    bool Show(const QIcon& newIcon, const QString& newTip) override {
        calls.push_back("Show(" + newTip.toStdString() + ")");
        if (onShow) onShow();
        if (!available || refuses) return false;
        icon = newIcon;
        tip = newTip;
        shown = true;
        return true;
    }
    void Remove() override {
        calls.push_back("Remove");
        shown = false;
    }
    bool IsShown() const override { return shown; }
    void SetHandler(Handler newHandler) override { handler = std::move(newHandler); }
    void SetMenu(QMenu* newMenu) override { menu = newMenu; }

    void Raise(Event event) {
        if (handler) handler(event);
    }

    Handler handler;
};

}  // namespace vesk
