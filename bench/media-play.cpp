// Plays a file to its end under a Qt event loop with the player window's
// once-a-second tick, then prints the CPU time the process used. By default
// through the player's control over the engine process (EngineMediaPlayer); with
// --in-process through GstMediaPlayer in this process, as before the engine had one.
//   media-play [--in-process] FILE [SINK-DESCRIPTION]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "EngineMediaPlayer.h"
#include "GstMediaPlayer.h"

namespace {

// Plays the file to its end with the window's tick; returns the seconds played.
template <typename Player>
double PlayThrough(QCoreApplication& app, Player& player, const char* file, auto playing) {
    player.SetFileName(file);
    player.Play();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // What the position tick reads each second.
        if (player.GetState() != playing) app.quit();
        (void)player.GetPosition();
        (void)player.GetDuration();
        (void)player.GetPosition();
    });
    tick.start(1000);
    app.exec();
    return player.GetDuration();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int first = 1;
    const bool inProcess = argc > 1 && std::strcmp(argv[1], "--in-process") == 0;
    if (inProcess) ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--in-process] FILE [SINK]\n", argv[0]);
        return 2;
    }
    const char* sink = argc > first + 1 ? argv[first + 1] : "autoaudiosink";
    double played = 0;
    if (inProcess) {
        vesk::GstMediaPlayer player(sink);
        played = PlayThrough(app, player, argv[first], vesk::engine::State::kPlaying);
    } else {
        // The engine process ends and is reaped with the control: its time is counted below.
        vesk::EngineMediaPlayer player(sink);
        played = PlayThrough(app, player, argv[first], vesk::MediaPlayer::kPlaying);
    }
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double user = seconds(self.ru_utime) + seconds(children.ru_utime);
    const double sys = seconds(self.ru_stime) + seconds(children.ru_stime);
    std::printf("cpu %.3f s (user %.3f, sys %.3f; engine processes %.3f), played %.1f s\n",
                user + sys, user, sys, seconds(children.ru_utime) + seconds(children.ru_stime),
                played);
    return 0;
}
