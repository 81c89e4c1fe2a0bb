// Plays a file to its end through GstMediaPlayer under a Qt event loop with the
// player window's once-a-second tick, then prints the CPU time the process used.
//   media-play FILE [SINK-DESCRIPTION]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "GstMediaPlayer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SINK]\n", argv[0]);
        return 2;
    }
    vesk::GstMediaPlayer player(argc > 2 ? argv[2] : "autoaudiosink");
    player.SetFileName(argv[1]);
    player.Play();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // What the position tick reads each second.
        if (player.GetState() != vesk::MediaPlayer::kPlaying) app.quit();
        (void)player.GetPosition();
        (void)player.GetDuration();
        (void)player.GetPosition();
    });
    tick.start(1000);
    app.exec();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    const double sys = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    std::printf("cpu %.3f s (user %.3f, sys %.3f), played %.1f s\n", user + sys, user, sys,
                player.GetDuration());
    return 0;
}
