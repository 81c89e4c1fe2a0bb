#pragma once

#include <QSize>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "Desktop.h"

namespace vesk {

// Desktop services for window tests: message boxes and dialogs are recorded
// and answered at once instead of blocking, the screen is what the test says.
class FakeDesktop : public Desktop {
public:
    struct Message {
        Icon icon;
        QString text;
        QString title;
        bool operator==(const Message&) const = default;
    };
    struct Dialog {
        QString title;
        QString filter;
    };

    int beeps = 0;
    int soundDevices = 1;
    std::vector<Message> messages;
    std::vector<Dialog> dialogs;
    std::deque<QString> dialogAnswers;  // front first; empty means "cancelled"
    QSize screenTwips{15360, 11520};    // 1024 x 768 at 96 DPI
    double twipsPerPixel = 15;
    double refreshRate = 60;
    // Runs inside ShowMessage, while the box would be up: lets a test look at
    // the state the program is in at that moment.
    std::function<void(const Message&)> onMessage;
    // Runs inside GetOpenFileName, while the dialog would be up.
    std::function<void()> onDialog;

    void Beep() override { ++beeps; }
    int SoundDeviceCount() override { return soundDevices; }
    void ShowMessage(Icon icon, const QString& text, const QString& title) override {
        messages.push_back({icon, text, title});
        if (onMessage) onMessage(messages.back());
    }
    QString GetOpenFileName(const QString& title, const QString& filter) override {
        dialogs.push_back({title, filter});
        if (onDialog) onDialog();
        if (dialogAnswers.empty()) return {};
        QString answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer;
    }
    QSize ScreenSizeTwips() override { return screenTwips; }
    double TwipsPerPixel() override { return twipsPerPixel; }
    double RefreshRate() override { return refreshRate; }
};

}  // namespace vesk
