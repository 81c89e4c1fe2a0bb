// The engine process's costs as the player meets them: from making the control
// (which starts vesk-engine) to the first file loaded, a command's round trip,
// what the window's tick reads, and a load of a 3 s file (open, hand the
// descriptor over, count its frames, preroll).
//   engine-round-trip FILE [ROUNDS]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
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
    std::vector<double> loads;
    for (int i = 0; i < 20; ++i) {
        const double a = Now();
        player.SetFileName(argv[1]);
        loads.push_back(Now() - a);
    }
    std::printf("load of the file, 20 runs: median %.2f ms, min %.2f ms, max %.2f ms\n",
                Median(loads), *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()));
    return 0;
}
