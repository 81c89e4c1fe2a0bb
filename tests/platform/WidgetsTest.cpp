#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

#include "ControlTable.h"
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

// A new value repaints only what it moves: after each step, what is on the
// screen is what a whole repaint of the window draws, at the ends as well.
// A slider says it is opaque, so nothing behind it is painted when its thumb
// moves: its style must then cover every pixel of it, in every state.
TEST(Slider, PaintsEveryPixelOfItsPlace) {
    const QColor hole(0xFF, 0x00, 0xFF);
    QWidget window;
    window.resize(400, 40);
    Slider slider(0, 30, 0, &window);
    slider.setGeometry(5, 10, 385, 17);
    const Control look[] = {{&slider, "slider", std::nullopt, {.light = true}}};  // as the player's
    ApplyControls(look, 15);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* name;
        int value;
        bool enabled;
        bool focus;
    } states[] = {
        {"at the start", 0, true, false}, {"in the middle", 15, true, false},
        {"at the end", 30, true, false},  {"disabled", 0, false, false},
        {"focused", 15, true, true},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        slider.SetValue(s.value);
        slider.setEnabled(s.enabled);
        if (s.focus) slider.setFocus();
        QApplication::processEvents();
        QImage drawn(slider.size(), QImage::Format_RGB32);
        drawn.fill(hole);
        slider.render(&drawn, {}, {}, QWidget::DrawChildren);  // what it paints, nothing behind
        int holes = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) holes += drawn.pixelColor(x, y) == hole;
        EXPECT_EQ(holes, 0);
    }
}

TEST(Slider, AFewPixelsRepaintedShowWhatAWholeRepaintDraws) {
    QWidget window;
    window.resize(400, 40);
    Slider slider(0, 30, 0, &window);  // the seek bar of a 30 s track
    slider.setGeometry(5, 10, 385, 17);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* name;
        int maximum;
        int value;
    } steps[] = {
        {"a second on", 30, 1},
        {"another", 30, 2},
        {"to the end", 30, 30},
        {"back from the end", 30, 29},
        {"to the start", 30, 0},
        {"a longer track", 3600, 0},
        {"less than a pixel on", 3600, 1},
        {"many seconds on", 3600, 1800},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        slider.SetMaximum(s.maximum);
        slider.SetValue(s.value);
        QApplication::processEvents();
        const QRect place = slider.geometry();
        const QImage shown =
            window.screen()
                ->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage whole = window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole) << "stale pixels on the screen";
    }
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

namespace vesk {
namespace {

// The captions are clicked with the left button only: a right click looking
// for a menu on "Min" must not drop the volume.
TEST(Label, OnlyTheLeftButtonClicks) {
    const struct {
        Qt::MouseButton button;
        int clicks;
    } cases[] = {{Qt::LeftButton, 1}, {Qt::RightButton, 0}, {Qt::MiddleButton, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Label label(QStringLiteral("Min"), nullptr);
        label.setGeometry(0, 0, 40, 20);
        label.show();
        QSignalSpy clicked(&label, &Label::clicked);
        QSignalSpy doubleClicked(&label, &Label::doubleClicked);
        QTest::mouseClick(&label, c.button, {}, QPoint(10, 10));
        EXPECT_EQ(clicked.count(), c.clicks);
        QTest::mouseDClick(&label, c.button, {}, QPoint(10, 10));
        EXPECT_EQ(doubleClicked.count(), c.clicks);
    }
}

TEST(Label, AnActivatableLabelTakesTheFocusAndTheKeysOfADoubleClick) {
    QWidget window;
    Label plain(QStringLiteral("Caption"), &window);
    Label song(QStringLiteral("Artist - Title"), &window);
    song.SetActivatable();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(song.focusPolicy(), Qt::StrongFocus) << "in the Tab order";
    song.setFocus();
    QSignalSpy activated(&song, &Label::activated);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int activates;
    } keys[] = {
        {Qt::Key_Return, {}, 1}, {Qt::Key_Enter, Qt::KeypadModifier, 1},   {Qt::Key_Space, {}, 1},
        {Qt::Key_A, {}, 0},      {Qt::Key_Return, Qt::ControlModifier, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QTest::toString(k.key));
        activated.clear();
        QTest::keyClick(&song, k.key, k.modifiers);
        EXPECT_EQ(activated.count(), k.activates);
    }

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&song);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    EXPECT_EQ(a->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::pressAction());
    activated.clear();
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated.count(), 1) << "pressed by a screen reader";
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(&plain)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
}

// A slider with key steps moves by them, each move heard as a short drag is
// (Scroll, then Change); the mouse's arrows keep their own step, and Home and
// End move as they always did.
TEST(Slider, KeyStepsMoveByThemAndAreReportedAsAShortDrag) {
    using Move = std::function<void(Slider&)>;
    const auto key = [](Qt::Key k) { return [k](Slider& s) { QTest::keyClick(&s, k); }; };
    const struct {
        const char* name;
        int from;
        Move move;
        int value;
        QList<int> scrolls;
    } cases[] = {
        {"Left", 0, key(Qt::Key_Left), -200, {-200}},
        {"Right", -1000, key(Qt::Key_Right), -800, {-800}},
        {"Down", -1000, key(Qt::Key_Down), -1200, {-1200}},
        {"Page Down", -1000, key(Qt::Key_PageDown), -2000, {-2000}},
        {"Page Up", -2000, key(Qt::Key_PageUp), -1000, {-1000}},
        {"Left near the end stops there", -3900, key(Qt::Key_Left), -4000, {-4000}},
        {"Right at the end moves nothing", 0, key(Qt::Key_Right), 0, {}},
        {"Home", -1000, key(Qt::Key_Home), -4000, {}},
        {"End", -1000, key(Qt::Key_End), 0, {}},
        {"the mouse's arrow",
         -1000,
         [](Slider& s) { s.triggerAction(QAbstractSlider::SliderSingleStepSub); },
         -1001,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slider slider(-4000, 0, c.from, nullptr);
        slider.SetKeySteps(200, 1000);
        QList<int> scrolls;
        QList<int> changes;  // the value at each Change
        QObject::connect(&slider, &Slider::Scroll, [&](int v) {
            scrolls.append(v);
            EXPECT_EQ(changes.size(), 0) << "the Scroll comes first";
        });
        QObject::connect(&slider, &Slider::Change, [&] { changes.append(slider.value()); });
        c.move(slider);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(scrolls, c.scrolls);
        EXPECT_EQ(changes, c.value == c.from ? QList<int>{} : QList<int>{c.value});
    }

    Slider plain(0, 100, 50, nullptr);
    QSignalSpy scroll(&plain, &Slider::Scroll);
    QTest::keyClick(&plain, Qt::Key_Right);
    EXPECT_EQ(plain.value(), 51) << "without key steps a key moves by the arrow's step";
    EXPECT_EQ(scroll.count(), 0);
}

// A 200-character title on one line would span the whole screen; in lines of
// about 60 characters it reads. Nothing of the text is lost, and a word
// longer than a line (a path) is broken too.
TEST(ToolTip, LongTextsAreBrokenIntoReadableLines) {
    const QFontMetricsF metrics(QToolTip::font());
    const qreal line = metrics.averageCharWidth() * 60;
    QString words;
    while (words.size() < 200) words += QStringLiteral("Somewhat Long Words ");
    const struct {
        const char* name;
        QString text;
        int lines;  // at least
    } cases[] = {
        {"a short title stays on one line", QStringLiteral("Artist - Title"), 1},
        {"a long title", words.trimmed(), 3},
        {"a path without spaces", QStringLiteral("/music/") + QString(190, u'x') + ".mp3", 3},
        {"right to left", QString(200, QChar(0x05D0)).replace(7, 1, u' '), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = ToolTipLines(c.text);
        const QStringList lines = shown.split(QChar::LineSeparator);
        EXPECT_GE(lines.size(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(shown, c.text);
        }
        for (const QString& l : lines)
            EXPECT_LE(metrics.horizontalAdvance(l.trimmed()), line + 1) << l.toStdString();
        EXPECT_EQ(QString(shown).remove(QChar::LineSeparator), c.text) << "nothing lost";
    }

    // As the user meets it: the tool tip of an elided label.
    Label label(words, nullptr);
    label.SetElided(true);
    label.setGeometry(0, 0, 300, 20);
    label.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), label.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&label, &help);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), line + 40);
    EXPECT_GE(tip->height(), 3 * metrics.height());
    QToolTip::hideText();
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Outside a dialog Qt gives Enter and Return to no button: a button of a
// window's control table takes them as it takes Space.
TEST(ControlTable, AButtonIsPressedByEnterReturnAndSpace) {
    QWidget window;
    QPushButton button(QStringLiteral("Hide"), &window);
    QPushButton plain(QStringLiteral("Plain"), &window);
    const Control controls[] = {{&button, "cmdHide", {{0, 0, 735, 375}}, {}, "Hide"}};
    ApplyControls(controls, 15);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, {}}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QTest::toString(k.key));
        button.setFocus();
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::keyClick(&button, k.key, k.modifiers);
        EXPECT_EQ(clicked.count(), 1);
    }
    plain.setFocus();
    QSignalSpy plainClicked(&plain, &QPushButton::clicked);
    QTest::keyClick(&plain, Qt::Key_Return);
    EXPECT_EQ(plainClicked.count(), 0) << "what a button outside the table does";
}

}  // namespace
}  // namespace vesk
