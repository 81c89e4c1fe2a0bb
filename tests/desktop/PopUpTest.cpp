#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include "FakeDesktop.h"
#include "frmPopUp.h"

namespace vesk {
namespace {

// The pop-up destroys itself through the event loop; tests drive it tick by
// tick, so they flush the pending deletion themselves.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Screen {
    const char* name;
    QSize twips;
    double twipsPerPixel;
    double refreshRate;
};

class PopUpCourse : public ::testing::TestWithParam<Screen> {};

// The whole course, step by step: starts just below the bottom edge, rises in
// steps (50 twips every 10 ms, taken one picture of the screen at a time)
// until its bottom edge is no more than 10 twips below the screen's, pauses
// 3 s, sinks to at least 10 twips below the edge and is then gone. Pixel
// rounding makes the steps a little smaller; the tests allow for that and
// nothing more.
TEST_P(PopUpCourse, RisesPausesSinksAndDestroysItself) {
    FakeDesktop desktop;
    desktop.screenTwips = GetParam().twips;
    desktop.twipsPerPixel = GetParam().twipsPerPixel;
    desktop.refreshRate = GetParam().refreshRate;
    const int screenH = desktop.screenTwips.height();
    const double slack = desktop.twipsPerPixel;  // one pixel

    QPointer<frmPopUp> popUp = new frmPopUp(desktop);
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(popUp->windowTitle(), "Vesk - Current Song");
    EXPECT_NEAR(popUp->Width(), 2760, slack);
    EXPECT_NEAR(popUp->Height(), 1410, slack);
    EXPECT_NEAR(popUp->Top(), screenH + 10, slack);
    EXPECT_NEAR(popUp->Left(), desktop.screenTwips.width() - (popUp->Width() + 100), slack);
    EXPECT_TRUE(popUp->tmrPopUp.isActive());
    EXPECT_EQ(popUp->tmrPopUp.interval(), 500);
    EXPECT_EQ(popUp->tmrPopUp.timerType(), Qt::PreciseTimer) << "a coarse one is 5 % off";

    const int step = popUp->StepTwips();
    const int topEnd = screenH - (popUp->Height() - 10);
    int rises = 0;
    while (popUp->Rising()) {
        const int before = popUp->Top();
        popUp->tmrPopUp_Timer();
        ++rises;
        ASSERT_LT(popUp->Top(), before);
        ASSERT_GE(popUp->Top(), before - step - slack);
        if (popUp->Rising()) {
            ASSERT_GT(popUp->Top(), topEnd);
            ASSERT_EQ(popUp->tmrPopUp.interval(), popUp->StepMs());
        }
        ASSERT_LT(rises, 1000);
    }
    EXPECT_LE(popUp->Top(), topEnd);
    EXPECT_GT(popUp->Top(), topEnd - step);
    EXPECT_EQ(popUp->tmrPopUp.interval(), 3000);
    EXPECT_GE(rises, 1400 / step - 1) << "steps longer than the course's";

    int sinks = 0;
    while (popUp && popUp->tmrPopUp.isActive()) {
        const int before = popUp->Top();
        popUp->tmrPopUp_Timer();
        ++sinks;
        ASSERT_GT(popUp->Top(), before);
        ASSERT_LE(popUp->Top(), before + step + slack);
        if (popUp->tmrPopUp.isActive()) {
            ASSERT_LT(popUp->Top(), screenH + 10);
            ASSERT_EQ(popUp->tmrPopUp.interval(), popUp->StepMs());
        }
        ASSERT_LT(sinks, 1000);
    }
    EXPECT_GE(popUp->Top(), screenH + 10);
    FlushDeletes();
    EXPECT_TRUE(popUp.isNull());
}

INSTANTIATE_TEST_SUITE_P(Screens, PopUpCourse,
                         ::testing::Values(Screen{"at96dpi", {15360, 11520}, 15.0, 60},
                                           Screen{"at120dpi", {19200, 14400}, 12.0, 144},
                                           Screen{"at144dpi", {28800, 21600}, 10.0, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// A step lasts one picture of the screen, never less than 10 ms, and goes as
// far as the course goes in that time: 50 twips every 10 ms.
TEST(PopUp, StepsAtTheScreensPace) {
    const struct {
        double refreshRate;
        int ms;
    } cases[] = {{60, 17}, {59.94, 17}, {50, 20}, {75, 14}, {144, 10}, {0, 10}, {5, 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refreshRate);
        FakeDesktop desktop;
        desktop.refreshRate = c.refreshRate;
        frmPopUp popUp(desktop);
        EXPECT_EQ(popUp.StepMs(), c.ms);
        EXPECT_EQ(popUp.StepTwips() * 10, 50 * c.ms);
        popUp.tmrPopUp_Timer();
        EXPECT_EQ(popUp.tmrPopUp.interval(), c.ms);
    }
}

// The window's own top is the only record: a window dragged above the end of
// its rise pauses at the next step, from where it is.
TEST(PopUp, MoveAboveTheTopEndsTheRise) {
    FakeDesktop desktop;
    QPointer<frmPopUp> popUp = new frmPopUp(desktop);
    popUp->tmrPopUp_Timer();
    ASSERT_TRUE(popUp->Rising());

    popUp->SetTop(3000);
    popUp->tmrPopUp_Timer();
    EXPECT_FALSE(popUp->Rising());
    EXPECT_EQ(popUp->tmrPopUp.interval(), 3000);
    EXPECT_NEAR(popUp->Top(), 3000 - popUp->StepTwips(), desktop.twipsPerPixel);
    delete popUp;
}

// Placed before it has a frame, the pop-up takes its outer size once the
// window manager has framed it (the offscreen platform frames each window with
// 2 px): its right edge 100 twips in, and a rise made while it was hidden
// ending where the framed window's bottom edge belongs.
TEST(PopUp, TakesItsOuterSizeOnceFramed) {
    FakeDesktop desktop;
    const QSize screen = desktop.screenTwips;
    const double slack = desktop.twipsPerPixel;
    struct Row {
        const char* name;
        bool pausedBeforeShown;
    };
    for (const Row& r : {Row{"shown at creation", false}, Row{"shown in its pause", true}}) {
        SCOPED_TRACE(r.name);
        QPointer<frmPopUp> popUp = new frmPopUp(desktop);
        const int innerHeight = popUp->Height();
        while (r.pausedBeforeShown && popUp->Rising()) popUp->tmrPopUp_Timer();
        const int top = popUp->Top();
        popUp->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popUp));
        ASSERT_TRUE(QTest::qWaitFor([&] { return popUp->Height() > innerHeight; }, 2000))
            << "no frame";
        const int frame = popUp->Height() - innerHeight;
        EXPECT_NEAR(popUp->Left() + popUp->Width(), screen.width() - 100, slack);
        if (r.pausedBeforeShown) {
            EXPECT_NEAR(popUp->Top(), top - frame, slack) << "up by the frame's height";
            EXPECT_LE(popUp->Top() + popUp->Height(), screen.height() + 10 + slack);
        } else {
            EXPECT_NEAR(popUp->Top(), top, slack) << "still below the screen";
        }
        delete popUp;
    }
}

// The close button ends it at once, wherever its course is.
TEST(PopUp, CloseButtonDestroysIt) {
    FakeDesktop desktop;
    QPointer<frmPopUp> popUp = new frmPopUp(desktop);
    popUp->show();
    popUp->tmrPopUp_Timer();
    popUp->close();
    FlushDeletes();
    EXPECT_TRUE(popUp.isNull());
}

// The timer itself drives the course: the first step waits 500 ms.
TEST(PopUp, TimerRunsTheCourse) {
    FakeDesktop desktop;
    QPointer<frmPopUp> popUp = new frmPopUp(desktop);
    const int start = popUp->Top();
    QTest::qWait(200);
    EXPECT_EQ(popUp->Top(), start);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popUp->Top() < start; }, 2000));
    delete popUp;
}

}  // namespace
}  // namespace vesk
