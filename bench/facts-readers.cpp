// The track-facts readers over many files, beside a loop that does only the
// raw system calls that fetch the same bytes (the floor).
//
//   facts-readers generate DIR [N]     writes N (10000) small MP3-like files
//   facts-readers time DIR [ROUNDS]    files per second of both loops, best of ROUNDS (7)
//   facts-readers floor|floor2|readers|trackfile|none DIR|FILE...
//                                      one pass of one loop over the folder's files or
//                                      the files named (none: only the listing), for
//                                      strace -c to count its system calls and for
//                                      timing beside vesk-facts FILE...
//
// The files mix what the readers meet: half begin with an ID3v2 tag, three
// quarters end with an ID3v1 tag.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TrackFacts.h"

namespace {

std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> files;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        std::perror(dir.c_str());
        std::exit(1);
    }
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    ::closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

void Generate(const std::string& dir, int count) {
    ::mkdir(dir.c_str(), 0755);
    std::srand(42);
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        if (i % 2 == 0) {
            const unsigned size = 512 + std::rand() % 2048;
            bytes = std::string("ID3\x03\x00\x00", 6);
            for (int shift = 21; shift >= 0; shift -= 7)
                bytes += static_cast<char>((size >> shift) & 0x7F);
            bytes.append(size, '\0');
        }
        bytes += "\xFF\xFB\x90\x64";
        bytes.append(1000 + std::rand() % 4000, '\x55');
        if (i % 4 != 3) {
            std::string tag = "TAG";
            tag += "Title " + std::to_string(i);
            tag.resize(33, '\0');
            tag += "Artist";
            tag.resize(63, ' ');
            tag += "Album";
            tag.resize(93, '\0');
            tag += "2024";
            tag.resize(127, '\0');
            tag += '\x0C';
            bytes += tag;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/%05d.mp3", i);
        FILE* f = std::fopen((dir + name).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
            std::perror(name);
            std::exit(1);
        }
    }
}

// The header's raw reads on an open file: the first 10 bytes, and the 4 after
// an ID3v2 tag when there is one. Gives a sum of bytes read, so that the reads
// cannot be left out.
unsigned long HeaderReads(int fd) {
    unsigned long sum = 0;
    unsigned char start[10] = {};
    if (::read(fd, start, sizeof start) == 10 && std::memcmp(start, "ID3", 3) == 0) {
        const off_t at = 10 + ((off_t{start[6]} << 21) | (off_t{start[7]} << 14) |
                               (off_t{start[8]} << 7) | start[9]);
        if (::pread(fd, start, 4, at) < 0) sum += 1;
    }
    return sum + start[2];
}

// The tag's raw reads on an open file: the size, and 127 of the last 128.
unsigned long TagReads(int fd) {
    struct stat st;
    unsigned char tag[127];
    if (::fstat(fd, &st) == 0 && st.st_size >= 128 &&
        ::pread(fd, tag, sizeof tag, st.st_size - 128) == 127)
        return tag[0] + tag[3];
    return 0;
}

// The raw reads of the same bytes, one open per file.
unsigned long FloorPass(const std::vector<std::string>& files) {
    unsigned long sum = 0;
    for (const auto& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        sum += HeaderReads(fd);
        sum += TagReads(fd);
        ::close(fd);
    }
    return sum;
}

// The same reads the way two independent calls must make them, each opening
// the file itself: the header's open/read/[pread]/close, then the tag's
// open/fstat/pread/close.
unsigned long TwoOpenFloorPass(const std::vector<std::string>& files) {
    unsigned long sum = 0;
    for (const auto& path : files) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        sum += HeaderReads(fd);
        ::close(fd);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        sum += TagReads(fd);
        ::close(fd);
    }
    return sum;
}

unsigned long Sum(const std::optional<vesk::HeaderInfo>& header, const vesk::TagInfo& tag) {
    return (header ? header->bitrate.size() : 0) + tag.title.size() + tag.status.size();
}

// The two readers as two calls, each opening the file.
unsigned long ReadersPass(const std::vector<std::string>& files) {
    unsigned long sum = 0;
    for (const auto& path : files) sum += Sum(vesk::ReadMP3Header(path), vesk::ReadID3Tag(path));
    return sum;
}

// The same facts from one open, as vesk-facts reads them.
unsigned long TrackFilePass(const std::vector<std::string>& files) {
    unsigned long sum = 0;
    for (const auto& path : files) {
        vesk::TrackFile file(path);
        const auto header = file.MP3Header();
        sum += Sum(header, file.ID3Tag());
    }
    return sum;
}

template <typename Pass>
double FilesPerSecond(Pass pass, const std::vector<std::string>& files, unsigned long& sink) {
    const auto t0 = std::chrono::steady_clock::now();
    sink += pass(files);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    return files.size() / took.count();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: facts-readers generate DIR [N] | time DIR [ROUNDS] | "
                 "floor|floor2|readers|trackfile|none DIR|FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1], dir = argv[2];
    if (mode == "generate") {
        Generate(dir, argc > 3 ? std::atoi(argv[3]) : 10000);
        return 0;
    }
    // A folder's files, or the files named, as vesk-facts is given them.
    struct stat st;
    const auto files = argc == 3 && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                           ? ListFiles(dir)
                           : std::vector<std::string>(argv + 2, argv + argc);
    unsigned long sink = 0;
    if (mode == "floor")
        sink = FloorPass(files);
    else if (mode == "floor2")
        sink = TwoOpenFloorPass(files);
    else if (mode == "readers")
        sink = ReadersPass(files);
    else if (mode == "trackfile")
        sink = TrackFilePass(files);
    else if (mode == "none")
        sink = files.size();
    else if (mode == "time") {
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
        FloorPass(files);  // the files into the page cache
        ReadersPass(files);
        double floor = 0, floor2 = 0, readers = 0, trackFile = 0;
        // Interleaved, so that a slow moment of the machine hits all alike.
        for (int r = 0; r < rounds; ++r) {
            floor = std::max(floor, FilesPerSecond(FloorPass, files, sink));
            floor2 = std::max(floor2, FilesPerSecond(TwoOpenFloorPass, files, sink));
            readers = std::max(readers, FilesPerSecond(ReadersPass, files, sink));
            trackFile = std::max(trackFile, FilesPerSecond(TrackFilePass, files, sink));
        }
        std::printf("files: %zu, best of %d rounds\n", files.size(), rounds);
        std::printf("floor, one open (open/read/[pread]/fstat/pread/close): %9.0f files/s\n",
                    floor);
        std::printf("floor, two opens as two calls need:                   %9.0f files/s\n",
                    floor2);
        std::printf("ReadMP3Header + ReadID3Tag, two opens:                 %9.0f files/s\n",
                    readers);
        std::printf("TrackFile MP3Header + ID3Tag, one open:                %9.0f files/s\n",
                    trackFile);
        std::printf("two calls take %.2fx the one-open floor's time, %.2fx the two-open floor's\n",
                    floor / readers, floor2 / readers);
        std::printf("TrackFile takes %.2fx the one-open floor's time\n", floor / trackFile);
    } else {
        return Usage();
    }
    return sink == 0xFFFFFFFF ? 1 : 0;  // keeps the work from being optimised away
}
