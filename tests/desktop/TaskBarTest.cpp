#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "ExitSignals.h"
#include "FakeTrayIcon.h"
#include "modTaskBar.h"

namespace vesk {
namespace {

QIcon SomeIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST(TaskBar, AddsTheIconOnceAndRemovesIt) {
    FakeTrayIcon tray;
    {
        modTaskBar taskBar(tray);
        EXPECT_FALSE(taskBar.HasIcon());
        EXPECT_TRUE(taskBar.AddIcon(SomeIcon(), "Vesk"));
        EXPECT_TRUE(taskBar.AddIcon(SomeIcon(), "Vesk"));  // once per run
        EXPECT_EQ(tray.tip, "Vesk");
        EXPECT_FALSE(tray.icon.isNull());
        taskBar.RemoveIcon();
        EXPECT_FALSE(taskBar.HasIcon());
        taskBar.RemoveIcon();
    }
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"Show(Vesk)", "Remove"}));
}

TEST(TaskBar, DestructionRemovesTheIcon) {
    FakeTrayIcon tray;
    {
        modTaskBar taskBar(tray);
        taskBar.AddIcon(SomeIcon(), "Vesk");
    }
    EXPECT_FALSE(tray.shown);
    EXPECT_FALSE(tray.handler);
}

TEST(TaskBar, NoNotificationAreaMeansNoIcon) {
    for (bool available : {false, true}) {
        FakeTrayIcon tray;
        tray.available = available;
        tray.refuses = available;
        modTaskBar taskBar(tray);
        EXPECT_FALSE(taskBar.AddIcon(SomeIcon(), "Vesk")) << available;
        EXPECT_FALSE(taskBar.HasIcon()) << available;
    }
}

// Which icon events ask for what; everything else does nothing.
TEST(TaskBar, IconEvents) {
    struct Row {
        TrayIcon::Event event;
        int restores;
        int menus;
    };
    const Row rows[] = {
        {TrayIcon::Event::Trigger, 1, 0}, {TrayIcon::Event::DoubleClick, 1, 0},
        {TrayIcon::Event::Context, 0, 1}, {TrayIcon::Event::MiddleClick, 0, 0},
        {TrayIcon::Event::Other, 0, 0},
    };
    for (const Row& row : rows) {
        FakeTrayIcon tray;
        modTaskBar taskBar(tray);
        taskBar.AddIcon(SomeIcon(), "Vesk");
        QSignalSpy restores(&taskBar, &modTaskBar::restoreRequested);
        QSignalSpy menus(&taskBar, &modTaskBar::menuRequested);
        tray.Raise(row.event);
        EXPECT_EQ(restores.count(), row.restores) << static_cast<int>(row.event);
        EXPECT_EQ(menus.count(), row.menus) << static_cast<int>(row.event);
    }
}

// A terminating signal arrives on the GUI thread, as a call, not at the
// point where the signal interrupted the program.
TEST(TaskBar, SignalsArriveThroughTheEventLoop) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        std::vector<int> seen;
        ExitSignals exitSignals([&](int number) { seen.push_back(number); });
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000)) << signalNumber;
        EXPECT_EQ(seen, std::vector<int>{signalNumber});
    }
}

// With the icon up and no handler of its own, a signal ends the event loop
// and the icon goes with it.
TEST(TaskBar, SignalEndsTheRunAndTakesTheIcon) {
    FakeTrayIcon tray;
    modTaskBar taskBar(tray);
    taskBar.AddIcon(SomeIcon(), "Vesk");
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer guard;  // a fault, not a hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 128 + SIGTERM);
    EXPECT_FALSE(tray.shown);
}

}  // namespace
}  // namespace vesk
