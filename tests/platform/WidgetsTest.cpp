#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include "Widgets.h"

namespace vesk {
namespace {

// A slider the test can measure: where its thumb and trough are drawn.
class MeasuredSlider : public Slider {
public:
    MeasuredSlider() : Slider(0, 100, 0, nullptr) { setGeometry(0, 0, 385, 17); }
    QRect Part(QStyle::SubControl part) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
    }
};

// Some styles let a trough click jump the thumb to the pointer; near the right
// end of the seek bar that is the end of the track.
TEST(Slider, ATroughClickNeverJumpsToThePointer) {
    const struct {
        Qt::MouseButton button;
        int value;  // after the click, from 0
    } cases[] = {{Qt::LeftButton, 1}, {Qt::MiddleButton, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        MeasuredSlider slider;
        slider.show();
        QSignalSpy change(&slider, &Slider::Change);
        const QRect trough = slider.Part(QStyle::SC_ScrollBarAddPage);
        QTest::mouseClick(&slider, c.button, {}, QPoint(trough.right() - 5, trough.center().y()));
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(change.count(), c.value);
    }
}

TEST(Slider, WritingTheHeldValueRaisesNothingWhileTheThumbIsHeld) {
    MeasuredSlider slider;
    slider.show();
    QSignalSpy change(&slider, &Slider::Change);
    QSignalSpy scroll(&slider, &Slider::Scroll);
    const QPoint thumb = slider.Part(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(&slider, thumb + QPoint(120, 0));
    ASSERT_GT(scroll.count(), 0);
    const int held = slider.sliderPosition();
    ASSERT_NE(held, 0);

    slider.SetValue(0);  // what the slider holds: nothing happens
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(slider.sliderPosition(), held) << "the thumb left the pointer";

    slider.SetValue(7);  // a new value is a change, and never a scroll
    EXPECT_EQ(change.count(), 1);
    const int scrolls = scroll.count();
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(120, 0));
    EXPECT_EQ(scroll.count(), scrolls);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(ListBox, OnlyAnEntryChangesTheSelection) {
    ListBox list(nullptr);
    list.setGeometry(0, 0, 200, 200);
    list.addItems({"/a.mp3", "/b.mp3", "/c.mp3"});
    list.show();
    const auto selected = [&] {
        const auto rows = list.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -static_cast<int>(rows.size()) - 1;
    };
    const QPoint second = list.visualItemRect(list.item(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(selected(), 1);

    const QPoint belowTheLast = list.visualItemRect(list.item(2)).bottomLeft() + QPoint(5, 30);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, belowTheLast);
    EXPECT_EQ(selected(), 1) << "a click below the last entry";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(selected(), 1) << "a Ctrl+click on the selected entry";

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(selected(), 0);
}

}  // namespace
}  // namespace vesk
