#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "Desktop.h"
#include "Widgets.h"

namespace vesk {

// The track announcement: a small window that rises from below the bottom
// edge of the screen near its right edge, stays three seconds, sinks back and
// destroys itself. It is created hidden; whoever announces decides whether it
// is shown. Places are kept in twips, and the window's own top is the only
// record of where it is, so a move by the user or the rounding to whole pixels
// carries into the next step.
class frmPopUp : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmPopUp)

public:
    // The window deletes itself when its course ends or it is closed; hold it
    // through a QPointer.
    explicit frmPopUp(Desktop& desktop);
    ~frmPopUp() override;

    // One step of the course; tmrPopUp calls it, and tests call it directly.
    void tmrPopUp_Timer();

    // Outer place and size in twips.
    int Top() const;
    int Left() const;
    int Width() const;
    int Height() const;
    void SetTop(int twips);
    bool Rising() const { return rising_; }
    // One step of the course: how long it lasts, and how far it goes.
    int StepMs() const { return stepMs_; }
    int StepTwips() const { return stepTwips_; }
    // Closed, by its course or by the user, and about to be deleted: an
    // announcement from now on needs a new one.
    bool Ended() const { return ended_; }

    // Cut at their ends with "…" when they do not fit.
    Label* const lblArtist;
    Label* const lblSong;
    QTimer tmrPopUp;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int ToPixels(int twips) const;
    // Once the window manager has framed the window, its place by its outer size.
    void TakeFrame();

    Desktop& desktop_;
    const double twipsPerPixel_;
    const int stepMs_;
    const int stepTwips_;
    bool rising_ = true;
    bool ended_ = false;
    bool framed_ = false;
    // The top the course last gave the window (twips).
    int top_ = 0;
};

}  // namespace vesk
