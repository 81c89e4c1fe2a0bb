#include "Widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace vesk {

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void Label::SetText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    emit changed(text);
}

void Label::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair has already been reported; the release
    // after this one is not a click of its own.
    event->accept();
    pressed_ = false;
    emit doubleClicked();
}

Slider::Slider(int minimum, int maximum, int value, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(minimum, maximum);
    setValue(value);
    setSingleStep(1);
    setPageStep(1);
    setTracking(false);
    // A scroll bar turns its arrow keys and the wheel around (Left would make
    // the volume louder and seek forward); the player's sliders move the way
    // the keys point.
    setInvertedControls(false);
    // A slider of the player has no menu of its own ("Scroll here" and such).
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { emit Change(); });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int v) {
        if (!programWrite_) emit Scroll(v);
    });
}

void Slider::SetValue(int value) {
    const bool outer = programWrite_;
    programWrite_ = true;
    setValue(value);
    programWrite_ = outer;
}

void Slider::SetMaximum(int maximum) {
    const bool outer = programWrite_;
    programWrite_ = true;
    setMaximum(maximum);  // may pull the value in
    programWrite_ = outer;
}

Panel::Panel(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    // A tenth of the shorter side: small panels stay visibly rounded and the
    // long ones do not turn into pills.
    const qreal radius = qMin(width(), height()) / 10.0;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace vesk
