/*
 * Makes audio fixtures by running outside programs, and measures WAV files in the process itself.
 * The makers build an argument list and pass it to Run, which turns a failed command into an
 * exception; some then alter or list what was written. ReadWav decodes a finished file into float
 * samples, which RmsDb and ToneFrequency take as input, while WavSecondsOnDisk looks only at the
 * header and size of a file still growing. Child processes are started directly with posix_spawnp
 * and reaped with waitpid.
 */
#include "Media.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so that children
// inherit the test's environment.
extern char** environ;

namespace vesk::testmedia {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so afterwards the
    // pattern is the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesk-test.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

// The argument pointers lead into argv's own strings, which outlive the call. argv must hold at
// least the program's name.
int RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal arriving in the test can interrupt the wait; only then is it tried again, or
        // the child would be left unreaped.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        // A throw here means the destructor never runs, which is right because there is no child
        // to stop.
        throw std::runtime_error("cannot start " + argv.at(0));
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() { Stop(); }

// Resetting pid_ makes a later call, such as the destructor's after an explicit Stop, return -1
// without signalling a process id that may by then belong to another program. A child that dies of
// SIGTERM counts as a normal end, 0.
int ChildProcess::Stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : -1;
}

namespace {

void Run(const std::vector<std::string>& argv) {
    if (RunProgram(argv) != 0) {
        std::string line;
        for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
        throw std::runtime_error("failed: " + line);
    }
}

std::uint32_t Le32(const unsigned char* p) {
    // The top byte is widened to unsigned first, since a value of 128 or more shifted by 24 does
    // not fit an int.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void MakeToneWav(const std::string& wavPath, const Tone& tone) {
    std::vector<std::string> argv{"sox",
                                  "-n",
                                  "-r",
                                  std::to_string(tone.rate),
                                  "-b",
                                  "16",
                                  "-c",
                                  std::to_string(tone.channels),
                                  wavPath,
                                  "synth",
                                  std::to_string(tone.seconds),
                                  "sine",
                                  std::to_string(tone.hz)};
    // A second sine gives the right channel its own pitch, 440 * 1.5 = 660 Hz, so the channels can
    // be told apart.
    if (tone.channels > 1) argv.insert(argv.end(), {"sine", std::to_string(tone.hz * 1.5)});
    argv.insert(argv.end(), {"gain", "-6"});
    Run(argv);
}

void EncodeMp3(const std::string& wavPath, const std::string& mp3Path,
               const std::vector<std::string>& lameOptions) {
    std::vector<std::string> argv{"lame", "--quiet"};
    argv.insert(argv.end(), lameOptions.begin(), lameOptions.end());
    argv.insert(argv.end(), {wavPath, mp3Path});
    Run(argv);
}

std::string MakeToneMp3(const std::string& dir, const std::string& name,
                        const std::vector<std::string>& lameOptions, const Tone& tone) {
    const std::string mp3 = dir + "/" + name;
    // The name is appended to, not replaced: a.mp3 is made from a.mp3.wav.
    const std::string wav = mp3 + ".wav";
    MakeToneWav(wav, tone);
    EncodeMp3(wav, mp3, lameOptions);
    return mp3;
}

std::string MakeEngineAbortMp3(const std::string& dir, const std::string& name) {
    const std::string path = MakeToneMp3(dir, name, {"-V", "2", "-m", "m"},
                                         {.seconds = 3, .rate = 44100, .channels = 1});
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // Without tags asked for, lame writes none: the Xing frame starts the file. An MPEG-1 layer III
    // frame is 144 * bitrate / rate bytes, plus one when padded.
    static const int kKbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    // Accepts the sync bits with MPEG-1 and layer III, whichever way the checksum bit is set (0xFA
    // or 0xFB), and refuses positions too near the end for a whole header.
    const auto header = [&](std::size_t at) {
        return at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF &&
               (static_cast<unsigned char>(bytes[at + 1]) & 0xFE) == 0xFA;
    };
    if (!header(0)) throw std::runtime_error("no MPEG-1 layer III frame at the start of " + path);
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    const int kbps = kKbps[b2 >> 4];
    const int rate = kRates[(b2 >> 2) & 3];
    if (kbps == 0 || rate == 0) throw std::runtime_error("odd first frame in " + path);
    // A third header byte of 0x90 means 128 kbps at 44100 Hz without padding: 144 * 128000 / 44100
    // gives 417, the offset of the next frame. The header check below confirms that the sum landed
    // on one.
    const std::size_t second = 144 * kbps * 1000 / rate + ((b2 >> 1) & 1);
    if (!header(second)) throw std::runtime_error("no second frame in " + path);
    // Clears the top two bits, the channel mode, where 00 means stereo; the other bits stay, and
    // the file keeps its length.
    bytes[second + 3] = static_cast<char>(static_cast<unsigned char>(bytes[second + 3]) & 0x3F);
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Everything in the folder but the good file is listed, so it should hold nothing else beforehand.
// Directory order is unspecified, hence the sort.
BadMedia MakeBadMedia(const std::string& dir) {
    Run({VESK_MAKE_BAD_MEDIA, dir});
    BadMedia media;
    media.good = dir + "/good.mp3";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path() != media.good) media.entries.push_back(entry.path().string());
    }
    std::sort(media.entries.begin(), media.entries.end());
    return media;
}

// Walks the chunks until the data chunk, whose samples it decodes by the format read before it. A
// data chunk that comes before a usable format ends the walk and throws.
Wav ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw std::runtime_error(path + " is not a WAV file");
    }
    int format = 0, channels = 0, bits = 0;
    Wav wav;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        std::size_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= bytes.size()) {
            format = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            wav.rate = static_cast<int>(Le32(chunk + 12));
            bits = Le16(chunk + 22);
            // The real format code opens the sub-format field, 24 bytes into the chunk's body and
            // so 32 from its header.
            if (format == 0xFFFE && size >= 40) format = Le16(chunk + 32);  // extensible
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!channels || !bits) break;
            const std::size_t left = bytes.size() - at - 8;
            if (size == 0 || size > left) size = left;
            const std::size_t width = bits / 8, frame = width * channels;
            wav.channels.assign(channels, {});
            const unsigned char* p = chunk + 8;
            // Counts whole frames only, so a frame cut off at the end is dropped.
            for (std::size_t f = 0; f + 1 <= size / frame; ++f) {
                for (int c = 0; c < channels; ++c, p += width) {
                    float v = 0;
                    if (format == 3 && bits == 32) {
                        std::uint32_t u = Le32(p);
                        std::memcpy(&v, &u, 4);
                    } else if (format == 3 && bits == 64) {
                        std::uint64_t u = Le32(p) | std::uint64_t{Le32(p + 4)} << 32;
                        double d;
                        std::memcpy(&d, &u, 8);
                        v = static_cast<float>(d);
                    } else if (format == 1 && bits == 8) {
                        // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.
                        v = (p[0] - 128) / 128.0f;
                    } else if (format == 1 && bits == 16) {
                        v = static_cast<std::int16_t>(Le16(p)) / 32768.0f;
                    } else if (format == 1 && bits == 24) {
                        // The three bytes go to the top of a 32-bit word and are shifted back
                        // down, which carries the sign: FF FF FF becomes -1, not 16777215.
                        std::int32_t s = static_cast<std::int32_t>(p[0] << 8 | p[1] << 16 |
                                                                   std::uint32_t{p[2]} << 24) >>
                                         8;
                        v = s / 8388608.0f;
                    } else if (format == 1 && bits == 32) {
                        v = static_cast<std::int32_t>(Le32(p)) / 2147483648.0f;
                    } else {
                        throw std::runtime_error(path + ": unsupported WAV sample format");
                    }
                    wav.channels[c].push_back(v);
                }
            }
            return wav;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error(path + " has no audio data");
}

double WavSecondsOnDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer leaves the stream failed, and the seek would then do nothing.
    in.clear();
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<double>(in.tellg());
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0) return 0;
    double byteRate = 0;
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const unsigned char* chunk = head.data() + at;
        const std::size_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 12 <= head.size()) {
            byteRate = Le32(chunk + 16);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Uses the file's size because the chunk's own size may not be filled in yet. With
            // data from byte 44 at 176400 bytes a second, a file of 352844 bytes holds 2 s. The
            // data chunk's header must lie in the first 4096 bytes, or the result is 0.
            return byteRate > 0 ? (fileSize - double(at + 8)) / byteRate : 0;
        }
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Times outside the recording are clamped to it; an empty range or pure zeros gives -200 instead
// of a logarithm of 0. The factor is 10 because the mean square is not rooted: a full-scale sine
// has 0.5, which gives -3 dB.
double RmsDb(const Wav& wav, int channel, double from, double to) {
    const auto& samples = wav.channels.at(channel);
    const auto clampIndex = [&](double t) {
        return std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, t) * wav.rate));
    };
    const std::size_t begin = clampIndex(from);
    const std::size_t end = to < 0 ? samples.size() : clampIndex(to);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    if (end <= begin || sum == 0) return -200;
    return 10 * std::log10(sum / double(end - begin));
}

// A period crosses zero twice, so 880 sign changes in one second make 440 Hz. Zero counts as
// positive, so digital silence has no crossings.
double ToneFrequency(const Wav& wav, int channel, double from, double to) {
    const auto& samples = wav.channels.at(channel);
    const std::size_t begin = std::min(samples.size(), std::size_t(std::max(0.0, from) * wav.rate));
    const std::size_t end =
        to < 0 ? samples.size() : std::min(samples.size(), std::size_t(to * wav.rate));
    std::size_t crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    return end > begin ? crossings / 2.0 * wav.rate / double(end - begin) : 0;
}

}  // namespace vesk::testmedia
