// The pictures at a scaled screen (run with QT_SCALE_FACTOR=2): drawn for the
// device pixels they cover, not blown up from a smaller drawing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "FakeDesktop.h"
#include "Icons.h"
#include "frmCredits.h"
#include "frmID3Tag.h"

namespace vesk {
namespace {

// The same picture, pixel for pixel.
bool SamePixels(const QPixmap& a, const QPixmap& b) {
    return a.size() == b.size() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                                       b.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Scale, TheCreditsPictureIsDrawnAtTheScreensScale) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2) << "run with QT_SCALE_FACTOR=2";
    FakeDesktop desktop;
    frmCredits credits(desktop);
    credits.show();
    const QPixmap picture = credits.Picture1.pixmap();
    const int side = qMin(credits.Picture1.width(), credits.Picture1.height());
    EXPECT_EQ(picture.devicePixelRatio(), 2);
    EXPECT_EQ(picture.size(), QSize(side, side) * 2) << "a device pixel each";
    EXPECT_TRUE(SamePixels(picture, PlayerPixmap(side, 2))) << "drawn for the scaled screen";
    QPixmap blownUp = PlayerPixmap(side).scaled(QSize(side, side) * 2, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
    blownUp.setDevicePixelRatio(2);
    EXPECT_FALSE(SamePixels(picture, blownUp)) << "not the unscaled drawing blown up";
}

TEST(Scale, WindowIconsAreDrawnAtEverySizeAsked) {
    const struct {
        const char* name;
        QIcon icon;
    } icons[] = {{"player", PlayerIcon()}, {"tag", TagIcon()}};
    for (const auto& i : icons) {
        for (int size : {16, 22, 32, 48}) {
            const QPixmap scaled = i.icon.pixmap(QSize(size, size), 2.0);
            EXPECT_EQ(scaled.size(), QSize(size, size) * 2) << i.name << " " << size;
            EXPECT_EQ(scaled.devicePixelRatio(), 2) << i.name << " " << size;
            // The same drawing as at that many pixels on an unscaled screen.
            EXPECT_TRUE(SamePixels(scaled, i.icon.pixmap(QSize(size, size) * 2, 1.0)))
                << i.name << " " << size;
        }
    }
    EXPECT_TRUE(SamePixels(PlayerIcon().pixmap(QSize(64, 64), 1.0), PlayerPixmap(64)));
    FakeDesktop desktop;
    frmID3Tag tag(desktop);
    EXPECT_EQ(tag.windowIcon().pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
}

}  // namespace
}  // namespace vesk
