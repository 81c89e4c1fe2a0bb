// The play command's time, from the Play button to the started track (the window
// announces it once the engine has answered the load), over the real engine
// process (on a fakesink) and the real readers, for the kinds of files people have:
//
//   play-command DIR [ROUNDS]   DIR holds v1.mp3, v2.mp3 and v2-art.mp3 (bench/play-command-bench
//                               makes them with lame), and a copy of each in DIR/copy; the
//                               median of ROUNDS (41) runs of each
//
// The runs alternate the file with its copy: the engine answers a load of the file it
// holds at once, and a track of its own is what the play command meets.
//
// The rows "without the ID3v2/APE reader" replace that reader with one that finds
// nothing, which is what the command did before it took titles from those tags.

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "frmMain.h"

namespace {

// Runs the event loop, asleep until something comes, until `done` or 10 s have gone.
template <typename Condition>
void RunUntil(Condition done) {
    QTimer wake;  // looks at `done` now and then also when nothing comes
    wake.start(50);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "play-command: the engine did not answer\n");
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double MedianMs(vesk::frmMain& w, vesk::EngineMediaPlayer& player, const std::string& dir,
                const std::string& file, int rounds) {
    std::vector<double> ms;
    int announced = 0;
    const auto counting = QObject::connect(&w, &vesk::frmMain::announcing, [&] { ++announced; });
    for (int i = 0; i < rounds; ++i) {
        player.Stop();
        RunUntil([&] { return player.Unanswered() == 0; });
        w.playList.clear();
        w.playList.addItem(QString::fromStdString(dir + (i % 2 ? "/copy/" : "/") + file));
        w.SetListIndex(0);
        const int before = announced;
        const auto start = std::chrono::steady_clock::now();
        w.PlayCommand();
        RunUntil([&] { return announced > before; });
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    QObject::disconnect(counting);
    player.Stop();
    RunUntil([&] { return player.Unanswered() == 0; });
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: play-command DIR [ROUNDS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 41;

    vesk::EngineMediaPlayer player("fakesink sync=true");
    vesk::FakeDesktop desktop;
    vesk::frmMain withReader(player, desktop);
    vesk::TrackFactsReaders v1Only;
    v1Only.readOtherTag = [](const std::string&) -> std::optional<vesk::TagInfo> { return {}; };
    vesk::frmMain withoutReader(player, desktop, nullptr, {}, v1Only);

    struct Row {
        const char* file;
        const char* what;
        bool otherReader;
    };
    const Row rows[] = {
        {"v1.mp3", "ID3v1 tag", true},
        {"v2.mp3", "ID3v2 tag only", true},
        {"v2.mp3", "ID3v2 tag only, without the ID3v2/APE reader", false},
        {"v2-art.mp3", "ID3v2 tag with a 300 KB picture first", true},
        {"v2-art.mp3", "ID3v2 tag with a 300 KB picture, without the reader", false},
    };
    std::printf("play command, median of %d runs (ms):\n", rounds);
    for (const Row& r : rows) {
        vesk::frmMain& w = r.otherReader ? withReader : withoutReader;
        MedianMs(w, player, dir, r.file, 3);  // warm: the registry, the decoder, the page cache
        std::printf("  %-55s %7.2f   song line \"%s\"\n", r.what,
                    MedianMs(w, player, dir, r.file, rounds),
                    w.lblSongInfo.text().toUtf8().constData());
    }

    // The readers alone, on the same files, as the play command calls them.
    std::printf("the readers alone, mean of 20000 calls (microseconds):\n");
    const auto perCall = [](const auto& read) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20000; ++i) read();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                   .count() /
               20000;
    };
    for (const char* file : {"v1.mp3", "v2.mp3", "v2-art.mp3"}) {
        const std::string path = dir + "/" + file;
        std::printf("  %-12s ReadID3Tag %6.2f   ReadOtherTag %6.2f\n", file,
                    perCall([&] { (void)vesk::ReadID3Tag(path); }),
                    perCall([&] { (void)vesk::ReadOtherTag(path); }));
    }
    return 0;
}
