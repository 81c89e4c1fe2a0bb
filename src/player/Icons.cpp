#include "Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// A square pixmap for `size` logical pixels at `ratio`, to be painted in
// logical coordinates.
QPixmap Canvas(int size, qreal ratio) {
    const int pixels = qMax(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An icon that draws its picture at the size it is asked for, in device
// pixels, instead of scaling one of a few drawn sizes.
class DrawnIcon : public QIconEngine {
public:
    using Draw = QPixmap (*)(int size, qreal ratio);
    explicit DrawnIcon(Draw draw) : draw_(draw) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return draw_(qMin(size.width(), size.height()), 1);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        const int side = qMin(rect.width(), rect.height());
        painter->drawPixmap(QRect(rect.topLeft(), QSize(side, side)), draw_(side, ratio));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }
    QIconEngine* clone() const override { return new DrawnIcon(draw_); }
    QString key() const override { return QStringLiteral("vesk-drawn"); }

private:
    const Draw draw_;
};

}  // namespace

QPixmap PlayerPixmap(int size, qreal ratio) {
    QPixmap pixmap = Canvas(size, ratio);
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

QIcon PlayerIcon() { return QIcon(new DrawnIcon(PlayerPixmap)); }

static QPixmap TagPixmap(int size, qreal ratio) {
    QPixmap pixmap = Canvas(size, ratio);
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

QIcon TagIcon() { return QIcon(new DrawnIcon(TagPixmap)); }

}  // namespace vesk
