#pragma once

#include <QLabel>
#include <QWidget>

#include "Desktop.h"
#include "Widgets.h"

class QCloseEvent;

namespace vesk {

// Who made the player. A small tool window without a taskbar button; its
// close button ends it (`closed` tells the owner to let it go), so the next
// show creates and places it anew.
class frmCredits : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmCredits)

public:
    // Creates the window hidden and runs its load step: the placement.
    explicit frmCredits(Desktop& desktop);

    QLabel Picture1{this};
    Label lblName{this};
    Label lblVersion{this};
    Label lblAbout{this};
    Label lblMakers{this};

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void DrawPicture();
    // Centred across, a fifth of the free height above, by this size in twips.
    void Place(double width, double height);
    int Px(double twips) const;

    Desktop& desktop_;
    const double twipsPerPixel_;
    bool framed_ = false;
};

}  // namespace vesk
