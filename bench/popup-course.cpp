// The pop-up's course against the clock: how long the first delay, the steps
// and the pause really last, with the precise timer the pop-up uses and, for
// comparison, with Qt's default coarse one. Several courses run side by side
// in one event loop, started a little apart, as the player runs them beside
// its other timers.
//
//   popup-course [COURSES]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FakeDesktop.h"
#include "frmPopUp.h"

namespace {

struct Course {
    QPointer<vesk::frmPopUp> popUp;
    QElapsedTimer clock;
    bool rising = true;
    qint64 last = -1;           // ms at the previous step
    qint64 firstStep = -1;      // ms from creation to the first step
    qint64 topAt = -1;          // ms at the step that ended the rise
    qint64 pause = -1;          // ms from there to the first step down
    std::vector<qint64> steps;  // ms between steps while rising
};

void Report(const char* name, std::vector<qint64> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    std::printf("  %-22s min %5lld  median %5lld  max %5lld ms  (%zu)\n", name,
                static_cast<long long>(values.front()),
                static_cast<long long>(values[values.size() / 2]),
                static_cast<long long>(values.back()), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    vesk::FakeDesktop desktop;

    for (const Qt::TimerType type : {Qt::PreciseTimer, Qt::CoarseTimer}) {
        std::vector<Course> courses(count);
        int started = 0;
        for (int i = 0; i < count; ++i) {
            // Staggered: a coarse timer's error depends on when it starts.
            QTimer::singleShot(i * 137, [&, i] {
                Course& c = courses[i];
                c.popUp = new vesk::frmPopUp(desktop);
                c.popUp->tmrPopUp.setTimerType(type);
                c.clock.start();
                // After the pop-up's own step: sees where the step left it.
                QObject::connect(&c.popUp->tmrPopUp, &QTimer::timeout, c.popUp, [&c] {
                    const qint64 now = c.clock.elapsed();
                    if (c.firstStep < 0) c.firstStep = now;
                    if (c.rising && c.last >= 0) c.steps.push_back(now - c.last);
                    if (c.rising && !c.popUp->Rising()) c.topAt = now;
                    if (!c.rising && c.pause < 0) c.pause = now - c.topAt;
                    c.rising = c.popUp->Rising();
                    c.last = now;
                });
                ++started;
            });
        }
        const auto running = [&] {
            return started < count ||
                   std::any_of(courses.begin(), courses.end(),
                               [](const Course& c) { return !c.popUp.isNull(); });
        };
        while (running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        std::vector<qint64> first, steps, pauses;
        for (const Course& c : courses) {
            first.push_back(c.firstStep);
            steps.insert(steps.end(), c.steps.begin(), c.steps.end());
            pauses.push_back(c.pause);
        }
        std::printf("%s timer, %d courses side by side:\n",
                    type == Qt::PreciseTimer ? "precise" : "coarse", count);
        Report("first delay (500)", first);
        Report("rising step (10)", steps);
        Report("pause (3000)", pauses);
    }
    return 0;
}
