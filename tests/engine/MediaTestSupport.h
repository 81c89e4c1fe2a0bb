#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <string>

#include "Media.h"

namespace vesk::mediatest {

// Runs Qt's event loop (and with it the GLib context that carries the bus messages)
// until the condition holds or the time is up, looking every pollMs.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000, int pollMs = 5) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(pollMs);
    }
    return true;
}

inline void RunEventLoopFor(int ms) { QTest::qWait(ms); }

// The tone files every test here plays: 3 s, 440 Hz left and 660 Hz right, made once
// per test program.
struct ToneFiles {
    testmedia::TempDir dir;
    std::string xing = testmedia::MakeToneMp3(dir.Path(), "xing.mp3", {"-b", "128", "--cbr"});
    std::string noXing =
        testmedia::MakeToneMp3(dir.Path(), "noxing.mp3", {"-b", "128", "--cbr", "-t"});
    std::string id3v2 = testmedia::MakeToneMp3(
        dir.Path(), "id3v2.mp3", {"-b", "128", "--cbr", "--id3v2-only", "--tt", "Title v2"});
    std::string mono48k =
        testmedia::MakeToneMp3(dir.Path(), "mono48k.mp3", {"-b", "64", "--cbr", "-m", "m"},
                               {.seconds = 3, .rate = 48000, .channels = 1});
};

inline const ToneFiles& Tones() {
    static const ToneFiles files;
    return files;
}

constexpr double kToneSeconds = 3.0;

// A WAV writer as the final sink: renders as fast as it can.
inline std::string WavSink(const std::string& path) {
    return "wavenc ! filesink location=\"" + path + "\"";
}
// The same in real time, written through to the file as it plays, so the file's
// length tells how much has been output so far.
inline std::string RealTimeWavSink(const std::string& path) {
    return "wavenc ! filesink sync=true buffer-mode=unbuffered location=\"" + path + "\"";
}
constexpr const char* kRealTimeSink = "fakesink sync=true";

inline long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

}  // namespace vesk::mediatest
