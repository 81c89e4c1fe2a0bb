#pragma once

#include <functional>

#include "Desktop.h"

namespace vesk {

// The desktop services over Qt: the X bell, Qt's message box and file dialog,
// the primary screen. The count of sound devices comes from whoever knows the
// sound system (the media backend), handed in by the composition root.
class QtDesktop : public Desktop {
public:
    explicit QtDesktop(std::function<int()> countSoundDevices);

    void Beep() override;
    int SoundDeviceCount() override;
    void ShowMessage(Icon icon, const QString& text, const QString& title) override;
    QString GetOpenFileName(const QString& title, const QString& filter) override;
    QSize ScreenSizeTwips() override;
    double TwipsPerPixel() override;
    double RefreshRate() override;

private:
    std::function<int()> countSoundDevices_;
};

}  // namespace vesk
