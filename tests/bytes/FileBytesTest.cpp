// Regular files opened without blocking and read at positions, directly or
// through a window.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "FileBytes.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using test::TempDir;

// Only a regular file opens; nothing else blocks the open or stays open.
TEST(FileBytes, OpensOnlyRegularFilesWithoutBlocking) {
    TempDir dir;
    const std::string file = dir.Write("a.mp3", "0123456789");
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("a.mp3", dir.Path("link").c_str()), 0);
    const int before = test::OpenDescriptorCount();

    struct Row {
        const char* name;
        std::string path;
        int flags;
        bool open, missing;
    } rows[] = {
        {"a regular file", file, O_RDONLY, true, false},
        {"for writing too", file, O_RDWR, true, false},
        {"through a link", dir.Path("link"), O_RDONLY, true, false},
        {"a link, not followed", dir.Path("link"), O_RDONLY | O_NOFOLLOW, false, false},
        {"missing", dir.Path("missing.mp3"), O_RDONLY, false, true},
        {"a folder", dir.path(), O_RDONLY, false, false},
        {"a FIFO without a writer", dir.Path("fifo"), O_RDONLY, false, false},
        {"a NUL in the path", file + std::string(1, '\0') + "x", O_RDONLY, false, false},
        {"empty", "", O_RDONLY, false, false},
    };
    for (const Row& r : rows) {
        const auto start = std::chrono::steady_clock::now();
        const FileBytes bytes(r.path, r.flags);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << r.name;
        EXPECT_EQ(bytes.IsOpen(), r.open) << r.name;
        EXPECT_EQ(bytes.Missing(), r.missing) << r.name;
        if (!r.open) continue;
        EXPECT_EQ(bytes.Size(), 10) << r.name;
        EXPECT_TRUE(S_ISREG(bytes.Status().st_mode)) << r.name;
        char got[8] = {};
        EXPECT_EQ(bytes.ReadAt(got, 4, 3), 4) << r.name;
        EXPECT_EQ(std::string(got, 4), "3456") << r.name;
        EXPECT_EQ(bytes.ReadAt(got, 8, 8), 2) << "short at the end: " << r.name;
    }
    EXPECT_EQ(test::OpenDescriptorCount(), before) << "every descriptor closed";
}

// A descriptor handed over outlives the FileBytes; a refusal says why.
TEST(FileBytes, HandsItsDescriptorOverAndTellsWhyItRefused) {
    TempDir dir;
    const int before = test::OpenDescriptorCount();
    int fd;
    {
        FileBytes bytes(dir.Write("f.mp3", "0123456789"));
        fd = bytes.Release();
        EXPECT_FALSE(bytes.IsOpen());
    }
    char got[4] = {};
    EXPECT_EQ(ReadAt(fd, got, 4, 0), 4) << "still open";
    ::close(fd);
    EXPECT_EQ(test::OpenDescriptorCount(), before);

    EXPECT_EQ(FileBytes(dir.Path("missing.mp3")).Error(), ENOENT);
    EXPECT_EQ(FileBytes(dir.path()).Error(), 0) << "opened, but no regular file";
}

// One read fills the buffer and serves what lies in it; the part's end and
// the bound on reads hold whatever is asked.
TEST(FileWindow, ServesAPartOfTheFileThroughOneBuffer) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
    const FileBytes file(dir.Write("f", content));
    ASSERT_TRUE(file.IsOpen());

    char buffer[16];
    // The part [10, 50) of the file; two reads at most.
    FileWindow window(file.Descriptor(), 10, 40, buffer, 2);
    EXPECT_EQ(window.Size(), 40u);
    EXPECT_EQ(window.Get(0, 4), content.substr(10, 4));  // read 1: [0, 16) of the part
    EXPECT_EQ(window.Get(12, 4), content.substr(22, 4)) << "from the same buffer";
    EXPECT_EQ(window.Get(14, 4), content.substr(24, 4)) << "read 2: [14, 30)";
    EXPECT_EQ(window.Get(20, 8), content.substr(30, 8)) << "from the second buffer";
    EXPECT_EQ(window.Get(36, 4), "") << "the reads are used up";

    FileWindow part(file.Descriptor(), 10, 40, buffer);
    EXPECT_EQ(part.Get(36, 8), content.substr(46, 4)) << "fewer at the part's end";
    EXPECT_EQ(part.Get(40, 1), "") << "past the end";
    EXPECT_EQ(part.At(38, 4), nullptr) << "not all of it inside the part";
    ASSERT_NE(part.At(30, 4), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part.At(30, 4)), 4), content.substr(40, 4));

    // A part that reaches past the file's end gives what the file holds.
    FileWindow beyond(file.Descriptor(), 90, 40, buffer);
    EXPECT_EQ(beyond.Get(0, 16), content.substr(90));
    EXPECT_EQ(beyond.At(5, 8), nullptr);
}

// The folder the kernel has for this test binary, whatever the working folder.
TEST(ExecutableDirectory, IsTheFolderOfTheRunningProgram) {
    const std::string dir = ExecutableDirectory();
    EXPECT_EQ(dir, std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_NE(dir.back(), '/');
}

}  // namespace
}  // namespace vesk
