// Time from SetFileName + Play to the position advancing, on the product's sink
// (autoaudiosink: run it inside scripts/headless-session for the null sink). Times
// count from the SetFileName call.
// The file alternates with a copy of it: a load of the file the player holds, stopped
// at its start, keeps the pipeline and would measure nothing.
//   media-latency FILE [RUNS]
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GstMediaPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* what, const std::vector<double>& v) {
    std::printf("%-28s median %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n", what, Median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                v.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string copy = (std::filesystem::temp_directory_path() /
                              ("media-latency-" + std::to_string(getpid()) + ".mp3"))
                                 .string();
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    vesk::GstMediaPlayer player;
    std::vector<double> load, start, total, implied;
    // One warm-up run loads the plugins; the figures are for the runs after it.
    for (int i = -1; i < runs; ++i) {
        const auto t0 = Clock::now();
        player.SetFileName(i % 2 ? argv[1] : copy);
        const auto t1 = Clock::now();
        player.Play();
        while (player.GetPosition() <= 0) {
            g_main_context_iteration(nullptr, FALSE);
            if (Ms(Clock::now() - t0) > 5000) {
                std::fprintf(stderr, "the position never advanced\n");
                std::filesystem::remove(copy);
                return 1;
            }
        }
        const auto t2 = Clock::now();
        // The position runs on the sink's clock: where it crosses 100 ms, less 100 ms,
        // is when the first sample was due at the output.
        while (player.GetPosition() < 0.1) {
            g_main_context_iteration(nullptr, FALSE);
        }
        const auto t3 = Clock::now();
        player.Stop();
        if (i < 0) continue;
        load.push_back(Ms(t1 - t0));
        start.push_back(Ms(t2 - t1));
        total.push_back(Ms(t2 - t0));
        implied.push_back(Ms(t3 - t0) - 100);
    }
    std::filesystem::remove(copy);
    Print("SetFileName (preroll)", load);
    Print("Play to position advancing", start);
    Print("SetFileName + Play to moving", total);
    Print("implied start at the output", implied);
    return 0;
}
