// The play command's time, from the Play button to the started track, over
// the real GStreamer control (fakesink) and the real readers, for the kinds of
// files people have:
//
//   play-command DIR [ROUNDS]   DIR holds v1.mp3, v2.mp3 and v2-art.mp3 (bench/play-command-bench
//                               makes them with lame); the median of ROUNDS (41) runs of each
//
// The rows "without the ID3v2/APE reader" replace that reader with one that finds
// nothing, which is what the command did before it took titles from those tags.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "GstMediaPlayer.h"
#include "frmMain.h"

namespace {

double MedianMs(vesk::frmMain& w, vesk::GstMediaPlayer& player, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        player.Stop();
        const auto start = std::chrono::steady_clock::now();
        w.PlayCommand();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    player.Stop();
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

    vesk::GstMediaPlayer player("fakesink sync=true");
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
        w.playList.clear();
        w.playList.addItem(QString::fromStdString(dir + "/" + r.file));
        w.SetListIndex(0);
        MedianMs(w, player, 3);  // warm: the registry, the decoder, the page cache
        std::printf("  %-55s %7.2f   song line \"%s\"\n", r.what, MedianMs(w, player, rounds),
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
