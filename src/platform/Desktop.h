#pragma once

#include <QSize>
#include <QString>

namespace vesk {

// The desktop services the windows use that a test must be able to answer:
// everything here either blocks (message boxes, the open dialog) or depends on
// the machine (sound devices, the screen).
class Desktop {
public:
    enum class Icon { Critical = 16, Warning = 48 };

    virtual ~Desktop() = default;

    virtual void Beep() = 0;
    // Number of audio output devices; 0 when none can be found.
    virtual int SoundDeviceCount() = 0;
    // A modal message box with an OK button; returns when it is dismissed.
    virtual void ShowMessage(Icon icon, const QString& text, const QString& title) = 0;
    // A modal open-file dialog for one existing file; an empty text when cancelled.
    virtual QString GetOpenFileName(const QString& title, const QString& filter) = 0;
    // The primary screen's size in twips, and twips per pixel (1440 / logical DPI).
    virtual QSize ScreenSizeTwips() = 0;
    virtual double TwipsPerPixel() = 0;
    // The primary screen's pictures per second; 0 when it does not say.
    virtual double RefreshRate() = 0;
};

}  // namespace vesk
