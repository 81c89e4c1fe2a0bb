#pragma once

#include <string>
#include <vector>

// Test media made on the spot (sox, lame) and read back (WAV). Failures throw
// std::runtime_error with the command that failed.
namespace vesk::testmedia {

// A fresh directory under TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program found on PATH with these arguments, no shell; returns its exit
// status (-1 when it could not start or was killed).
int RunProgram(const std::vector<std::string>& argv);

// A program running beside the test (a recorder, a helper server), started without a
// shell; Stop (or destruction) sends SIGTERM and waits for it.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);  // throws if it cannot start
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    int Stop();  // its exit status, -1 when it died of a signal other than ours

private:
    int pid_ = -1;
};

// A sine tone at -6 dBFS: 440 Hz on the left, 660 Hz on the right (mono: 440 Hz), or
// another pitch with the same fifth between the two.
struct Tone {
    double seconds = 3;
    int rate = 44100;
    int channels = 2;
    double hz = 440;
};
void MakeToneWav(const std::string& wavPath, const Tone& tone = {});

// Encodes with lame, e.g. {"-b", "128", "--cbr", "-t"} for a file without Xing/Info.
void EncodeMp3(const std::string& wavPath, const std::string& mp3Path,
               const std::vector<std::string>& lameOptions);

// Both steps; returns the path of the MP3 (dir/name), the WAV beside it.
std::string MakeToneMp3(const std::string& dir, const std::string& name,
                        const std::vector<std::string>& lameOptions, const Tone& tone = {});

// A file GStreamer 1.22 aborts on (it tries to allocate about 2^64 bytes): a mono
// VBR MP3 from lame whose first audio frame, the one after the Xing frame, says
// stereo in its channel-mode bits. One flipped byte of an ordinary file; in-process,
// playing it ends the test program. Returns its path (dir/name).
std::string MakeEngineAbortMp3(const std::string& dir, const std::string& name);

// Writes the bad-media corpus (tests/support/make-bad-media) into `dir` and returns
// the paths of its entries, sorted, and the path of its good file, which is not
// among them. Throws when the script fails.
struct BadMedia {
    std::vector<std::string> entries;
    std::string good;
};
BadMedia MakeBadMedia(const std::string& dir);

// A PCM or float WAV file, as samples in -1..1, one vector per channel. A data chunk
// whose size was never filled in (a writer stopped early) counts to the end of file.
struct Wav {
    int rate = 0;
    std::vector<std::vector<float>> channels;
    double Seconds() const {
        return rate && !channels.empty() ? double(channels[0].size()) / rate : 0;
    }
};
Wav ReadWav(const std::string& path);

// How many seconds of audio a WAV file being written holds right now, from its
// header and its size alone (cheap enough to poll while a writer runs); 0 while the
// header is incomplete.
double WavSecondsOnDisk(const std::string& path);

// RMS of one channel between two times (seconds; to < 0: the end), in dBFS, where a
// full-scale sine reads -3 dB. Silence reads -200.
double RmsDb(const Wav& wav, int channel, double from = 0, double to = -1);

// The frequency of a plain tone from its zero crossings, in Hz (0 for silence).
double ToneFrequency(const Wav& wav, int channel, double from = 0, double to = -1);

}  // namespace vesk::testmedia
