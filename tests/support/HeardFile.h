#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "Media.h"

// What a listener heard, and when, from a file of raw 16-bit stereo samples that an
// engine writes in real time (see Sink): a filesink that syncs on the clock writes
// each buffer when its time on the pipeline's clock comes, as a sound card would
// play it, so the moments the file grew tell when each stretch was heard.
namespace vesk::testmedia {

// The steady clock, in seconds, as the times here are told.
double SteadySeconds();

class HeardFile {
public:
    // Notes the file's length every 2 ms from now on, from a thread of its own (the
    // test's event loop may stand still meanwhile).
    HeardFile(std::string path, int rate);
    ~HeardFile();
    HeardFile(const HeardFile&) = delete;
    HeardFile& operator=(const HeardFile&) = delete;

    // The sink description that writes it: raw samples with the segments' own
    // times, so that one track's end and the next one's start are synced apart
    // (after wavenc, a track after a gapless join would be written at once), added
    // to the end of the file also when a load starts the sink again.
    std::string Sink() const;

    // Stops watching; what the file holds.
    Wav Finish();

    // When the audio from `from` to `to` seconds into the file, one unbroken
    // stretch (one track), was heard: the steady clock at its first sample and at
    // the end of its last. Its samples play one after another at the file's rate,
    // so each write that begins inside the stretch bounds where the whole of it
    // lies in time (a write is noticed late, never early): the earliest bound
    // holds. After Finish.
    struct Heard {
        double first = 0;
        double end = 0;
    };
    Heard HeardAt(double from, double to) const;

private:
    void Watch();
    double SecondsOnDisk() const;

    std::string path_;
    int rate_;
    std::atomic<bool> done_{false};
    // For each growth: when it was seen, and the seconds on disk before it.
    struct Growth {
        double at, before;
    };
    std::vector<Growth> growths_;
    std::thread watcher_;
};

// Where each of a run of plain tones begins, in samples of one channel: the tones
// follow one another in the order given, and a tone begins with the first of five
// periods in a row that are nearest to it (within a quarter octave). Found to a
// period; the first begins at 0. Fewer entries than tones when some never came.
std::vector<std::size_t> ToneStarts(const std::vector<float>& samples, int rate,
                                    const std::vector<double>& tones);

}  // namespace vesk::testmedia
