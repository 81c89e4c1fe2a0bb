// The playlist with 100,000 entries: the drop that fills it, Clear, and the
// single steps a user takes once it is full. Each figure is the wall time from
// the user's action to the repainted window, with the fake media player and
// desktop so that only the list's own work is measured.
//
//   playlist-steps [repetitions]      (default 7; prints median and worst)

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmAdd.h"
#include "frmMain.h"

namespace {

using namespace vesk;

// The step names and the index 50000 in main spell this count out by hand, so they have to change
// with it.
constexpr int kEntries = 100000;

// Plays a whole drag in order: enter, move, drop. sendEvent delivers each before it returns, so
// the list's handlers run inside the caller's timing. The events only point at `data`, which stays
// the caller's.
void drop(frmMain& window, const QMimeData& data) {
    QWidget* target = window.playList.viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &dropEvent);
}

// Times `action` up to the repainted window; `before` runs untimed first.
void measure(frmMain& window, const char* name, int repetitions,
             const std::function<void()>& before, const std::function<void()>& action) {
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        before();
        // Whatever `before` left queued or unpainted is settled here, so that it isn't charged to
        // the action.
        QCoreApplication::processEvents();
        window.repaint();
        QElapsedTimer timer;
        timer.start();
        action();
        QCoreApplication::processEvents();
        window.repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // The middle of the sorted times: with 7 repetitions ms[3], the fourth. An even count gives
    // the upper of the two middle ones. At least one repetition is needed.
    std::printf("%-58s median %8.2f ms   worst %8.2f ms\n", name, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is made, which is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number; the floor of 1 keeps measure from indexing an empty
    // vector.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir scratch;
    const QString music = scratch.filePath("music");
    QDir().mkpath(music);
    // An empty file is enough: the Add step only has to find its name in File1.
    QFile(music + "/added.mp3").open(QIODevice::WriteOnly);
    QDir::setCurrent(music);

    FakeMediaPlayer player;
    FakeDesktop desktop;
    frmMain window(player, desktop, nullptr, scratch.path());
    window.show();
    // repaint() draws nothing while a window is hidden, so timing waits until it is on screen.
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    QList<QUrl> urls;
    QStringList paths;
    for (int i = 0; i < kEntries; ++i) {
        // Twelve tracks to an album, ten albums to an artist, no path twice: i = 125 gives Artist
        // 1, Album 10, track 06.
        paths << QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Track title.mp3")
                     .arg(i / 120)
                     .arg(i / 12)
                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        urls << QUrl::fromLocalFile(paths.back());
    }
    QMimeData hundredThousand;
    hundredThousand.setUrls(urls);
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(music + "/added.mp3")});

    // Refills only when the count is off, so steps that leave the count alone don't pay for a
    // rebuild at each repetition.
    const auto full = [&] {
        if (window.playList.count() != kEntries) {
            window.playList.clear();
            window.playList.addItems(paths);
        }
    };

    std::printf("playlist of %d entries, %d repetitions\n", kEntries, repetitions);
    measure(
        window, "drop of 100,000 paths on an empty list", repetitions,
        [&] { window.playList.clear(); }, [&] { drop(window, hundredThousand); });
    // Nothing to prepare: the list is as the last drop above left it.
    measure(
        window, "one drag move of 100,000 paths over the list", repetitions, [] {},
        [&] {
            QWidget* target = window.playList.viewport();
            QDragMoveEvent move(target->rect().center(), Qt::CopyAction, &hundredThousand,
                                Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &move);
        });
    measure(window, "Clear of 100,000 entries", repetitions, full,
            [&] { window.cmdClear.click(); });

    window.ShowAddWindow();
    frmAdd& add = *window.AddWindow();
    // front() needs a match, so added.mp3 must exist before the add window lists it.
    add.File1.setCurrentItem(add.File1.findItems("added.mp3", Qt::MatchExactly).front());
    measure(
        window, "one Add from the add window to 100,000 entries", repetitions,
        [&] {
            // takeItem gives up ownership, hence the delete. Trimming 100,001 back to 100,000 lets
            // full() skip the rebuild.
            while (window.playList.count() > kEntries)
                delete window.playList.takeItem(window.playList.count() - 1);
            full();
        },
        [&] { add.cmdAdd.click(); });
    add.close();
    measure(
        window, "drop of one file on 100,000 entries", repetitions,
        [&] {
            while (window.playList.count() > kEntries)
                delete window.playList.takeItem(window.playList.count() - 1);
            full();
        },
        [&] { drop(window, one); });

    measure(
        window, "Remove of entry 50,000 of 100,000", repetitions,
        [&] {
            full();
            // Indexes count from 0, so 50,000 entries stand before this one.
            window.SetListIndex(50000);
        },
        [&] { window.cmdRemove.click(); });
    measure(
        window, "Delete key on the last of 100,000", repetitions,
        [&] {
            full();
            window.SetListIndex(kEntries - 1);
        },
        [&] { QTest::keyClick(&window.playList, Qt::Key_Delete); });
    measure(
        window, "End key: select and show the last of 100,000", repetitions,
        [&] {
            full();
            // Back to the top each time; otherwise later repetitions would press End with the last
            // entry already selected.
            window.SetListIndex(0);
        },
        [&] { QTest::keyClick(&window.playList, Qt::Key_End); });
    measure(
        window, "Next from the last of 100,000 (wraps, plays)", repetitions,
        [&] {
            full();
            window.SetListIndex(kEntries - 1);
            // Each repetition starts from a stopped player, since the command before it began
            // playing.
            player.Stop();
        },
        [&] { window.NextCommand(); });
    measure(
        window, "Previous from the first of 100,000 (wraps, plays)", repetitions,
        [&] {
            full();
            window.SetListIndex(0);
            player.Stop();
        },
        [&] { window.PreviousCommand(); });
    return 0;
}
