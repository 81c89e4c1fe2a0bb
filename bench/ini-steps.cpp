// The INI layer on settings files of three sizes, in bytes and in UTF-16:
// microseconds per read (GetFromINI) and per save (AddToINI), the median of
// many, and how much the peak resident memory grew over all of them.
//
//   ini-steps [ROUNDS]    ROUNDS (200) reads and saves of each file

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ini.h"

namespace {

long PeakResidentKiB() {
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file of about `size` bytes: other sections of ordinary lines, then the key.
std::string Contents(std::size_t size) {
    std::string text = "; the player's settings\n";
    for (int i = 0; text.size() + 40 < size; ++i)
        text += (i % 20 == 0 ? "[Section" + std::to_string(i) + "]\n" : "") + "key" +
                std::to_string(i) + "=an ordinary value\n";
    return text + "[Options]\nPopups=1\n";
}

std::string AsUtf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes.append({c, '\0'});
    return bytes;
}

template <class Step>
double MedianMicroseconds(int rounds, Step step) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[static_cast<std::size_t>(rounds / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    char pattern[] = "/tmp/vesk-ini-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string path = std::string(pattern) + "/settings.ini";
    std::printf("%-22s %10s %12s %12s %14s\n", "file", "bytes", "read (us)", "save (us)",
                "peak grew KiB");
    struct Size {
        const char* name;
        std::size_t bytes;
    } sizes[] = {{"typical", 0}, {"64 KiB", 64 << 10}, {"near the cap", vesk::kIniFileMax - 64}};
    for (bool utf16 : {false, true}) {
        for (const Size& size : sizes) {
            const std::string ascii = Contents(utf16 ? size.bytes / 2 : size.bytes);
            const std::string text = utf16 ? AsUtf16(ascii) : ascii;
            if (text.size() > vesk::kIniFileMax) return 1;
            std::ofstream(path, std::ios::binary) << text;
            const long before = PeakResidentKiB();
            const double read = MedianMicroseconds(rounds, [&](int) {
                if (vesk::GetFromINI("Options", "Popups", "", path) != "1") std::abort();
            });
            const double save = MedianMicroseconds(rounds, [&](int i) {
                if (!vesk::AddToINI("Options", "Popups", i % 2 ? "1" : "0", path)) std::abort();
            });
            std::printf("%-22s %10zu %12.1f %12.1f %14ld\n",
                        (std::string(size.name) + (utf16 ? ", UTF-16" : "")).c_str(), text.size(),
                        read, save, PeakResidentKiB() - before);
        }
    }
    std::filesystem::remove_all(pattern);
    return 0;
}
