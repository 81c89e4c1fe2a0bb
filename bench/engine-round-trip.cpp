// The engine process's costs as the player meets them: from making the control
// (which starts vesk-engine) to the first file loaded, a command's round trip,
// what the window's tick reads, and a load of a 3 s file (open, hand the
// descriptor over, count its frames, preroll), and of the same file once more.
//   engine-round-trip FILE [ROUNDS]
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineMediaPlayer.h"

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& us) {
    std::printf("%s, %zu rounds: median %.1f us, min %.1f us, max %.1f us\n", what, us.size(),
                Median(us), *std::min_element(us.begin(), us.end()),
                *std::max_element(us.begin(), us.end()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const double t0 = Now();
    vesk::EngineMediaPlayer player("fakesink");
    const double made = Now();
    player.SetFileName(argv[1]);
    const double loaded = Now();
    std::printf("start: control made in %.2f ms; first file loaded %.1f ms after that\n", made - t0,
                loaded - made);
    std::vector<double> trips;
    for (int i = 0; i < rounds; ++i) {
        const double a = Now();
        player.SetVolume(i % 2 ? -100 : 0);
        trips.push_back((Now() - a) * 1000);
    }
    Report("round trip (SetVolume)", trips);
    // The window's tick: the position, the length and the position again, once a
    // second; the first asks the engine and the others share its reply.
    std::vector<double> ticks;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const double a = Now();
        (void)player.GetPosition();
        (void)player.GetDuration();
        (void)player.GetPosition();
        ticks.push_back((Now() - a) * 1000);
    }
    Report("a tick's reads (GetPosition, GetDuration, GetPosition)", ticks);
    // A load of another file, and of the one the engine holds, stopped at its start
    // (which it keeps prerolled): the first alternates with a copy of the file.
    const std::string copy = (std::filesystem::temp_directory_path() /
                              ("vesk-round-trip-" + std::to_string(getpid()) + ".mp3"))
                                 .string();
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    std::vector<double> loads, again;
    for (int i = 0; i < 20; ++i) {
        double a = Now();
        player.SetFileName(i % 2 ? argv[1] : copy);
        loads.push_back(Now() - a);
        a = Now();
        player.SetFileName(i % 2 ? argv[1] : copy);
        again.push_back(Now() - a);
    }
    std::filesystem::remove(copy);
    for (const auto& [what, ms] : {std::pair{"load of another file", loads},
                                   std::pair{"load of the file it holds, at its start", again}}) {
        std::printf("%s, 20 runs: median %.2f ms, min %.2f ms, max %.2f ms\n", what, Median(ms),
                    *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()));
    }
    return 0;
}
