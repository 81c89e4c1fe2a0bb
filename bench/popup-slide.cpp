// What the pop-up's slide costs: COURSES pop-ups (default 5) are shown one
// after the other on the X display, each running its whole course, and the
// scheduler's counts (/proc/PID/task/*/schedstat) of this process and of the
// X server are read before the first and after the last. Printed per course:
// CPU (ms) and wake-ups of this process, of the X server, and the steps taken.
//
//   popup-slide X_SERVER_PID [COURSES]   (bench/popup-cost runs it under Xvfb)

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "QtDesktop.h"
#include "frmPopUp.h"

namespace {

struct Counts {
    double ms = 0;
    long long wakes = 0;
};

// By thread name (threads of one name summed), and "all".
std::map<QByteArray, Counts> Read(const QString& pid) {
    std::map<QByteArray, Counts> counts;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.size() < 3) continue;
        for (const QByteArray& name : {QByteArray("all"), comm.readAll().trimmed()}) {
            Counts& c = counts[name];
            c.ms += fields[0].toDouble() / 1e6;
            c.wakes += fields[2].toLongLong();
        }
    }
    return counts;
}

void Print(const char* who, std::map<QByteArray, Counts> before,
           const std::map<QByteArray, Counts>& after, int courses) {
    for (const auto& [name, c] : after) {
        const Counts& b = before[name];
        std::printf("  %-10s %-18s %7.2f ms %7.1f wake-ups\n", who, name.constData(),
                    (c.ms - b.ms) / courses, double(c.wakes - b.wakes) / courses);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: popup-slide X_SERVER_PID [COURSES]\n");
        return 2;
    }
    const QString server = QString::fromLocal8Bit(argv[1]);
    const int courses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    vesk::QtDesktop desktop([] { return 1; });

    // Settled first: the toolkit's start-up work is not the slide's.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    const auto ownBefore = Read(QStringLiteral("self"));
    const auto serverBefore = Read(server);
    int steps = 0;
    for (int i = 0; i < courses; ++i) {
        auto* popUp = new vesk::frmPopUp(desktop);
        popUp->lblArtist->SetText(QStringLiteral("Artist"));
        popUp->lblSong->SetText(QStringLiteral("Song"));
        QObject::connect(&popUp->tmrPopUp, &QTimer::timeout, [&steps] { ++steps; });
        QEventLoop course;
        QObject::connect(popUp, &QObject::destroyed, &course, &QEventLoop::quit);
        popUp->show();
        course.exec();
    }
    const auto own = Read(QStringLiteral("self"));
    const auto x = Read(server);

    std::printf("  per course (%d courses, %.1f steps each), by thread\n", courses,
                double(steps) / courses);
    Print("pop-up", ownBefore, own, courses);
    Print("X server", serverBefore, x, courses);
    return 0;
}
