/*
 * Turns the growth of a raw sample file into the times its sound was heard. A thread started by
 * the constructor polls the file's length and logs a clock reading at each growth. Finish joins
 * that thread and decodes the file, and HeardAt then works the log back to times on the steady
 * clock. The log has no lock, so it may be read only after the join. ToneStarts stands apart: it
 * finds tone boundaries in decoded samples.
 */
#include "HeardFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

namespace vesk::testmedia {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = 2 * kChannels;
}  // namespace

// The thread uses the other members as soon as it starts, so watcher_ has to stay the last one
// declared in the class.
HeardFile::HeardFile(std::string path, int rate)
    : path_(std::move(path)), rate_(rate), watcher_([this] { Watch(); }) {}

// Joins here for a test that never called Finish: destroying a std::thread that is still joinable
// ends the program.
HeardFile::~HeardFile() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
}

std::string HeardFile::Sink() const {
    return "capsfilter caps=\"audio/x-raw,format=S16LE,layout=interleaved,channels=" +
           std::to_string(kChannels) + ",rate=" + std::to_string(rate_) +
           "\" ! filesink sync=true buffer-mode=unbuffered append=true location=\"" + path_ + "\"";
}

double HeardFile::SecondsOnDisk() const {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) return 0;
    return double(info.st_size / kBytesPerFrame) / rate_;
}

void HeardFile::Watch() {
    double onDisk = 0;
    while (!done_) {
        // The length is read before the clock, so a growth can be stamped late but not early,
        // which HeardAt relies on.
        const double now = SecondsOnDisk();
        const double at = SteadySeconds();
        if (now > onDisk) growths_.push_back({at, onDisk});
        // Keeps the longest length so far, so that a failed stat, which reads as 0, does not make
        // old audio count as a new growth.
        onDisk = std::max(onDisk, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Wav HeardFile::Finish() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    std::ifstream in(path_, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    Wav wav;
    wav.rate = rate_;
    wav.channels.assign(kChannels, {});
    for (std::size_t at = 0; at + kBytesPerFrame <= bytes.size(); at += kBytesPerFrame) {
        for (int c = 0; c < kChannels; ++c) {
            std::int16_t sample;
            std::memcpy(&sample, bytes.data() + at + 2 * c, 2);  // little-endian, as here
            wav.channels[c].push_back(sample / 32768.0f);
        }
    }
    return wav;
}

// A growth seen at clock 105 with 2 s already on disk puts the file's start at 103 at the latest,
// so the stretch from 1 to 4 was heard from 104 to 107. With no growth inside the stretch both
// times are infinite.
HeardFile::Heard HeardFile::HeardAt(double from, double to) const {
    double start = std::numeric_limits<double>::infinity();  // the clock at 0 s into the file
    for (const Growth& g : growths_) {
        if (g.before >= from && g.before < to) start = std::min(start, g.at - g.before);
    }
    return {start + from, start + to};
}

std::vector<std::size_t> ToneStarts(const std::vector<float>& samples, int rate,
                                    const std::vector<double>& tones) {
    // The periods: from one upward crossing to the next, with some hysteresis so
    // that the codec's noise near silence makes none.
    constexpr float kLevel = 0.1f;
    struct Period {
        std::size_t start;
        int tone;  // index into tones, -1 for none
    };
    std::vector<Period> periods;
    std::size_t last = 0;
    bool low = false, seen = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -kLevel) low = true;
        if (!low || samples[i] <= kLevel) continue;
        low = false;
        if (seen) {
            // One period of 100 samples at 44100 per second gives 441 Hz.
            const double frequency = double(rate) / double(i - last);
            int nearest = -1;
            double off = 0.25;  // octaves
            for (std::size_t t = 0; t < tones.size(); ++t) {
                const double o = std::abs(std::log2(frequency / tones[t]));
                if (o < off) off = o, nearest = int(t);
            }
            periods.push_back({last, nearest});
        }
        last = i;
        seen = true;
    }
    constexpr std::size_t kRun = 5;
    std::vector<std::size_t> starts;
    if (tones.empty()) return starts;
    starts.push_back(0);
    for (std::size_t p = 0; p + kRun <= periods.size() && starts.size() < tones.size(); ++p) {
        // The count of starts found is also the index of the tone to look for, so a tone that
        // never comes hides those after it.
        const int next = int(starts.size());
        if (std::all_of(periods.begin() + long(p), periods.begin() + long(p + kRun),
                        [&](const Period& q) { return q.tone == next; }))
            starts.push_back(periods[p].start);
    }
    return starts;
}

}  // namespace vesk::testmedia
