#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

QPixmap PlayerPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A record seen from above: dark rim, grey face, light label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
    // The play mark on the label.
    QPainterPath play;
    play.moveTo(s * 0.43, s * 0.37);
    play.lineTo(s * 0.63, s * 0.5);
    play.lineTo(s * 0.43, s * 0.63);
    play.closeSubpath();
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawPath(play);
    return pixmap;
}

QIcon PlayerIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(PlayerPixmap(size));
    return icon;
}

static QPixmap TagPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A luggage tag: a slanted card with a hole.
    QPainterPath tag;
    tag.moveTo(s * 0.08, s * 0.5);
    tag.lineTo(s * 0.32, s * 0.2);
    tag.lineTo(s * 0.92, s * 0.2);
    tag.lineTo(s * 0.92, s * 0.8);
    tag.lineTo(s * 0.32, s * 0.8);
    tag.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(s * 0.3, s * 0.5), s * 0.07, s * 0.07);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), qMax(1.0, s / 16)));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawPath(tag.subtracted(hole));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), qMax(1.0, s / 20)));
    p.drawLine(QPointF(s * 0.45, s * 0.42), QPointF(s * 0.82, s * 0.42));
    p.drawLine(QPointF(s * 0.45, s * 0.58), QPointF(s * 0.75, s * 0.58));
    return pixmap;
}

QIcon TagIcon() {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(TagPixmap(size));
    return icon;
}

}  // namespace vesk
