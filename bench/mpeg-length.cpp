// What counting the frames of a file costs: the length of a 10 MB MPEG audio file,
// constant and variable bitrate, from the page cache and from the disk, beside a
// whole load into the media player control (which counts as part of it); and how
// fast the control refuses a file with 5,000 chained ID3v2 tags.
//
//   mpeg-length [DIR]    writes its files into DIR (a fresh folder under /tmp)
//
// "From the disk" drops the file's cached pages first (posix_fadvise), which works
// on a disk-backed folder and not on tmpfs; the script says which one it used.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GstMediaPlayer.h"
#include "MpegAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

// MPEG-1 Layer III frames at 44.1 kHz, joint stereo, with the bitrate index of
// each frame from `index`, filled with zeros (which decode as silence), until
// the file holds `bytes`.
std::string WriteFrames(const std::string& path, std::size_t bytes,
                        const std::function<int(std::size_t)>& index, std::size_t& frames) {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    frames = 0;
    while (written < bytes) {
        const unsigned char h[4] = {0xFF, 0xFB, static_cast<unsigned char>(index(frames) << 4),
                                    0x64};
        const auto header = vesk::DecodeMpegFrameHeader(h);
        std::string frame(static_cast<std::size_t>(header->FrameBytes()), '\0');
        frame.replace(0, 4, reinterpret_cast<const char*>(h), 4);
        out << frame;
        written += frame.size();
        ++frames;
    }
    return path;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void DropCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

double CountOnce(const std::string& path, std::uint64_t& frames) {
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat info {};
    fstat(fd, &info);
    const auto length = vesk::CountMpegAudio(fd, vesk::FindAudioSpan(fd, info.st_size, 17));
    close(fd);
    frames = length ? length->frames : 0;
    return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const std::size_t bytes = 10 * 1000 * 1000;
    struct File {
        const char* name;
        std::size_t bytes;
        std::function<int(std::size_t)> index;
    } files[] = {
        {"10 MB, CBR 128k", bytes, [](std::size_t) { return 9; }},
        {"10 MB, VBR 32-320k", bytes,
         [](std::size_t i) { return 1 + static_cast<int>(i * 7 % 14); }},
        // Walked for its first 16 MiB, reckoned past them.
        {"100 MB, CBR 128k", 10 * bytes, [](std::size_t) { return 9; }},
    };
    std::printf("%-20s %8s %14s %14s %16s\n", "file", "frames", "cached (ms)", "disk (ms)",
                "whole load (ms)");
    for (const auto& file : files) {
        std::size_t written = 0;
        const std::string path =
            WriteFrames(dir + "/length-" + std::to_string(&file - files) + ".mp3", file.bytes,
                        file.index, written);
        std::uint64_t frames = 0;
        std::vector<double> cached, disk, load;
        for (int i = 0; i < 30; ++i) cached.push_back(CountOnce(path, frames));
        for (int i = 0; i < 10; ++i) {
            DropCache(path);
            disk.push_back(CountOnce(path, frames));
        }
        vesk::GstMediaPlayer player("fakesink");
        for (int i = 0; i < 10; ++i) {
            const auto start = Clock::now();
            player.SetFileName(path);
            load.push_back(Ms(Clock::now() - start));
        }
        if (frames + 1 < written || frames > written + 1) {
            std::fprintf(stderr, "%s: counted %llu frames of %zu\n", file.name,
                         static_cast<unsigned long long>(frames), written);
            return 1;
        }
        std::printf("%-20s %8llu %14.2f %14.2f %16.2f\n", file.name,
                    static_cast<unsigned long long>(frames), Median(cached), Median(disk),
                    Median(load));
        std::remove(path.c_str());
    }
    std::printf("(medians: 30 counts from the page cache, 10 after dropping it, 10 loads)\n");

    // A file the control refuses before the engine starts: 5,000 empty ID3v2 tags
    // before a few frames (GStreamer alone spends its whole time-out on it).
    const std::string chained = dir + "/chained.mp3";
    {
        std::ofstream out(chained, std::ios::binary);
        for (int i = 0; i < 5000; ++i) out << std::string("ID3\x03\0\0\0\0\0\0", 10);
        std::size_t frames = 0;
        WriteFrames(
            dir + "/frames.mp3", 100000, [](std::size_t) { return 9; }, frames);
        out << std::ifstream(dir + "/frames.mp3", std::ios::binary).rdbuf();
    }
    vesk::GstMediaPlayer player("fakesink");
    std::vector<double> refusals;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        try {
            player.SetFileName(chained);
        } catch (const vesk::MediaPlayerError&) {
        }
        refusals.push_back(Ms(Clock::now() - start));
    }
    std::printf("refusing 5,000 chained ID3v2 tags: %.2f ms (median of 10 loads)\n",
                Median(refusals));
    return 0;
}
