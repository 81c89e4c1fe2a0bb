#include "ControlTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "Twips.h"
#include "Widgets.h"

namespace vesk {

namespace {

// The light grey of an unthemed control face.
const QColor kLightFace(0xEF, 0xEF, 0xEF);

void SetText(QPalette& palette, const QColor& text) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
}

void ApplyLook(QWidget& widget, const Look& look) {
    if (look.background.isValid() || look.light) {
        // A whole palette from the one colour, light and dark shades and a
        // contrasting text included, so nothing of the theme's is left to clash.
        const QColor face = look.background.isValid() ? look.background : kLightFace;
        QPalette palette(face, face);
        if (qobject_cast<QLineEdit*>(&widget)) palette.setColor(QPalette::Base, face);
        if (look.text.isValid()) SetText(palette, look.text);
        widget.setPalette(palette);
        // A check box fills from its button colour, a label from its window
        // colour: both are the face. The light look leaves the drawing to the
        // control.
        if (look.background.isValid()) {
            widget.setBackgroundRole(QPalette::Window);
            widget.setAutoFillBackground(true);
            widget.setStyle(&FixedLookStyle());
        }
    } else if (look.text.isValid()) {
        QPalette palette = widget.palette();
        SetText(palette, look.text);
        widget.setPalette(palette);
    }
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

// A button's caption and a label's text are what a screen reader says of
// them (a Label of ours says its description while it is empty); a plain
// label without a text holds a picture and has nothing to say.
bool ShowsItsOwnName(const QWidget& widget) {
    if (qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const Label*>(&widget))
        return true;
    const auto* label = qobject_cast<const QLabel*>(&widget);
    return label && !label->text().isEmpty();
}

}  // namespace

QStyle& FixedLookStyle() {
    // One for all such controls; the application owns it.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        style->setParent(qApp);
    }
    return *style;
}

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
        // Enter and Return press a focused button as Space does; Qt gives
        // them to buttons of dialogs only.
        if (auto* button = qobject_cast<QPushButton*>(widget)) button->setAutoDefault(true);
        if (c.description) widget->setAccessibleDescription(QString::fromUtf8(c.description));
        if (c.spoken)
            widget->setAccessibleName(QString::fromUtf8(c.spoken));
        else if (c.description && !ShowsItsOwnName(*widget))
            widget->setAccessibleName(QString::fromUtf8(c.description));
    }
}

}  // namespace vesk
