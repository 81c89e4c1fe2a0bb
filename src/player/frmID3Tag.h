#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "Desktop.h"
#include "Widgets.h"

class QCloseEvent;

namespace vesk {

// The tag window: the five tag fields of the current track, the status of the
// last failed tag read, and mirrors of four player labels. It offers no Close
// command in its frame: Hide is the way to dismiss it, and it lives until the
// program ends, so its contents persist while it is hidden.
class frmID3Tag : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmID3Tag)

public:
    // Creates the window hidden and runs its load step.
    explicit frmID3Tag(Desktop& desktop);

    // Makes it visible: centred on the screen the first time, where it was
    // left afterwards.
    void Display();
    void cmdHide_Click();

    Panel Shape5{QColor(0x80, 0x80, 0x80), this};
    Panel Shape1{QColor(0x80, 0x80, 0x80), this};
    Label lblId3{QStringLiteral("ID3 Tag"), this};
    Label lblStatus{this};
    QPushButton cmdHide{QStringLiteral("Hide"), this};
    Label lblArtist{QStringLiteral("Artist"), this};
    TextBox txtArtist{this};
    Label lblTitle{QStringLiteral("Title"), this};
    TextBox txtTitle{this};
    Label lblAlbum{QStringLiteral("Album"), this};
    TextBox txtAlbum{this};
    Label lblYear{QStringLiteral("Year"), this};
    TextBox txtYear{this};
    Label lblComment{QStringLiteral("Comment"), this};
    TextBox txtComment{this};
    Label lblLength{QStringLiteral("Length"), this};
    TextBox txtLength{this};
    Label lblRate{QStringLiteral("Biterate"), this};
    TextBox txtBiterate{this};
    Label lblFreq{QStringLiteral("Frequency"), this};
    TextBox txtFreq{this};
    Label lblMode{QStringLiteral("Mode"), this};
    TextBox txtMode{this};

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Load();
    // Centred on the screen by this size in pixels.
    void Centre(QSize size);
    int Px(double twips) const;

    Desktop& desktop_;
    const double twipsPerPixel_;
    bool shownBefore_ = false;
    bool framed_ = false;
};

}  // namespace vesk
