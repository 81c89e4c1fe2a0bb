#include "frmID3Tag.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <cmath>

#include "Icons.h"
#include "Twips.h"
#include "WindowFont.h"

namespace vesk {

namespace {

void Colour(QWidget& w, const QColor& background, const QColor& text) {
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    w.setPalette(pal);
    w.setAutoFillBackground(true);
}

}  // namespace

frmID3Tag::frmID3Tag(Desktop& desktop)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      desktop_(desktop),
      twipsPerPixel_(desktop.TwipsPerPixel()) {
    UseWindowFont(*this);
    setWindowTitle(QStringLiteral("ID3 Tag"));
    setWindowIcon(TagIcon());
    setFixedSize(Px(5595), Px(4455));

    auto place = [this](QWidget& w, int left, int top, int width, int height) {
        w.setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    place(Shape5, 120, 120, 5415, 2415);
    place(Shape1, 120, 2640, 5415, 1695);

    QFont arial12(QStringLiteral("Arial"));
    arial12.setPointSizeF(12);
    for (Label* l : {&lblId3, &lblStatus}) {
        l->setFont(arial12);
    }
    place(lblId3, 360, 240, 855, 375);
    // Wider than laid out (2415), up to the Hide button: at 12 points the
    // longest status, "File To short For ID3-Tag!", would be cut off.
    place(lblStatus, 1320, 240, 3135, 375);
    place(cmdHide, 4560, 240, 735, 375);

    struct Row {
        Label& label;
        QLineEdit& box;
        int labelLeft, top, boxWidth;
    };
    const Row rows[] = {
        {lblArtist, txtArtist, 360, 600, 2415},    {lblTitle, txtTitle, 360, 960, 2415},
        {lblAlbum, txtAlbum, 360, 1320, 2415},     {lblYear, txtYear, 360, 1680, 855},
        {lblComment, txtComment, 240, 2040, 3375}, {lblLength, txtLength, 360, 2760, 1575},
        {lblRate, txtBiterate, 360, 3120, 1575},   {lblFreq, txtFreq, 360, 3480, 1575},
        {lblMode, txtMode, 360, 3840, 1575},
    };
    for (const Row& r : rows) {
        place(r.label, r.labelLeft, r.top, 855, 255);
        place(r.box, 1320, r.top, r.boxWidth, 285);
        Colour(r.box, Qt::black, Qt::white);
    }
    for (Label* l : {&lblId3, &lblStatus, &lblArtist, &lblTitle, &lblAlbum, &lblYear, &lblComment,
                     &lblLength, &lblRate, &lblFreq, &lblMode}) {
        Colour(*l, QColor(0x80, 0x80, 0x80), Qt::white);
    }
    connect(&cmdHide, &QPushButton::clicked, this, &frmID3Tag::cmdHide_Click);
    Load();
}

void frmID3Tag::Load() {
    // The frame offers no Close command (the window flags above leave out the
    // close button); closeEvent turns away the window manager's own close.
}

int frmID3Tag::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmID3Tag::Display() {
    if (!shownBefore_) {
        shownBefore_ = true;
        const QSize screen = desktop_.ScreenSizeTwips();
        move(Px((screen.width() - Px(5595) * twipsPerPixel_) / 2),
             Px((screen.height() - Px(4455) * twipsPerPixel_) / 2));
    }
    show();
    raise();
}

void frmID3Tag::cmdHide_Click() { hide(); }

void frmID3Tag::closeEvent(QCloseEvent* event) {
    // Only Hide dismisses the window; it must survive to keep its contents.
    event->ignore();
}

}  // namespace vesk
