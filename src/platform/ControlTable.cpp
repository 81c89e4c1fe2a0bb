#include "ControlTable.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include "Twips.h"

namespace vesk {

namespace {

void ApplyLook(QWidget& widget, const Look& look) {
    QPalette palette = widget.palette();
    if (look.background.isValid()) {
        // A label fills from its window colour, a text box from its base.
        palette.setColor(QPalette::Window, look.background);
        if (qobject_cast<QLineEdit*>(&widget)) palette.setColor(QPalette::Base, look.background);
        widget.setAutoFillBackground(true);
    }
    if (look.text.isValid()) {
        palette.setColor(QPalette::WindowText, look.text);
        palette.setColor(QPalette::Text, look.text);
    }
    widget.setPalette(palette);
    if (auto* frame = qobject_cast<QFrame*>(&widget); frame && look.border)
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (auto* label = qobject_cast<QLabel*>(&widget); label && look.centred)
        label->setAlignment(Qt::AlignCenter);
    if (look.arialPoints > 0) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(look.arialPoints);
        widget.setFont(font);
    }
}

}  // namespace

void PlaceTwips(QWidget& widget, const TwipsRect& place, double twipsPerPixel) {
    widget.setGeometry(
        TwipsToPixels(place.left, twipsPerPixel), TwipsToPixels(place.top, twipsPerPixel),
        TwipsToPixels(place.width, twipsPerPixel), TwipsToPixels(place.height, twipsPerPixel));
}

void ApplyControls(std::span<const Control> controls, double twipsPerPixel) {
    for (const Control& c : controls) {
        c.object->setObjectName(QLatin1String(c.name));
        auto* widget = qobject_cast<QWidget*>(c.object);
        if (!widget) continue;
        if (c.place) PlaceTwips(*widget, *c.place, twipsPerPixel);
        ApplyLook(*widget, c.look);
        if (c.description) widget->setAccessibleDescription(QString::fromUtf8(c.description));
    }
}

}  // namespace vesk
