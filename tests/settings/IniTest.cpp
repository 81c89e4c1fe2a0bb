#include "Ini.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace vesk {
namespace {

using namespace std::literals;
using test::ReadFile;
using test::Cat;
using test::TempDir;

// Every name in the directory, to see that no temporary file was left behind.
std::string Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) listing += name + " ";
    return listing;
}

struct GetCase {
    const char* name;
    std::string file;  // contents of settings.ini
    std::string section, key;
    std::string expected;
};

TEST(GetFromINI, ReadsOneKeyAsThePrivateProfileCallsDo) {
    const std::string longValue(300, 'v');
    const GetCase cases[] = {
        {"plain", "[Options]\nPopups=0\n", "Options", "Popups", "0"},
        {"section and key without regard to case", "[oPTIONS]\npopUPS=0\n", "OPTIONS", "popups", "0"},
        {"blanks around the names in the file", "  [  Options\t]  \n\t Popups  =0\n", "Options",
         "Popups", "0"},
        {"blanks around the names asked for", "[Options]\nPopups=0\n", "  Options ", " Popups\t", "0"},
        {"blanks around the value", "[Options]\nPopups =  a b  \n", "Options", "Popups", "a b"},
        {"CRLF lines", "[Options]\r\nPopups=2\r\n", "Options", "Popups", "2"},
        {"last line without a line break", "[Options]\nPopups=1", "Options", "Popups", "1"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[Options]\r\nPopups=0\r\n", "Options", "Popups", "0"},
        {"other sections and keys around it", "[A]\nPopups=9\n\n[Options]\nX=1\nPopups=2\nY=3\n[B]\n",
         "Options", "Popups", "2"},
        {"double quotes dropped", "[Options]\nPopups=\"1\"\n", "Options", "Popups", "1"},
        {"single quotes dropped", "[Options]\nPopups='a b'\n", "Options", "Popups", "a b"},
        {"unmatched quote kept", "[Options]\nPopups=\"1\n", "Options", "Popups", "\"1"},
        {"mixed quotes kept", "[Options]\nPopups=\"1'\n", "Options", "Popups", "\"1'"},
        {"a lone quote kept", "[Options]\nPopups=\"\n", "Options", "Popups", "\""},
        {"value cut to 254 bytes", Cat("[Options]\nPopups=", longValue, "\n"), "Options", "Popups",
         longValue.substr(0, 254)},
        {"254 bytes inside quotes", Cat("[Options]\nPopups=\"", longValue, "\"\n"), "Options",
         "Popups", longValue.substr(0, 254)},
        {"value holding = and ;", "[Options]\nPopups = a=b ; c\n", "Options", "Popups", "a=b ; c"},
        {"bytes of any code page", "[Options]\nPopups=caf\xE9 \xC3\xA9\n", "Options", "Popups",
         "caf\xE9 \xC3\xA9"},
        {"text after the closing bracket", "[Options] ; the player's\nPopups=0\n", "Options",
         "Popups", "0"},
        {"the last ] closes the name", "[Opt]ions]\nPopups=0\n", "Opt]ions", "Popups", "0"},
        {"first of duplicate keys", "[Options]\nPopups=1\nPopups=2\n", "Options", "Popups", "1"},
        {"first of duplicate sections", "[Options]\nPopups=1\n[Options]\nPopups=2\n", "Options",
         "Popups", "1"},
        {"a very long blank run around a name", Cat("[", std::string(100000, ' '), "Options]\nPopups",
                                                     std::string(100000, '\t'), "=5\n"),
         "Options", "Popups", "5"},
        // Nothing found: the default.
        {"missing key", "[Options]\nOther=1\n", "Options", "Popups", "dflt"},
        {"missing section", "[Other]\nPopups=1\n", "Options", "Popups", "dflt"},
        {"key only in a later section of the same name", "[Options]\nA=1\n[Options]\nPopups=2\n",
         "Options", "Popups", "dflt"},
        {"key before any section", "Popups=1\n[Options]\n", "Options", "Popups", "dflt"},
        {"empty value", "[Options]\nPopups=\n", "Options", "Popups", "dflt"},
        {"value of blanks", "[Options]\nPopups=   \n", "Options", "Popups", "dflt"},
        {"value of two quotes", "[Options]\nPopups=\"\"\n", "Options", "Popups", "dflt"},
        {"key line without =", "[Options]\nPopups\n", "Options", "Popups", "dflt"},
        {"a longer key", "[Options]\nPopupsX=1\n", "Options", "Popups", "dflt"},
        {"a key with a blank inside", "[Options]\nPop ups=1\n", "Options", "Popups", "dflt"},
        {"a commented-out key", "[Options]\n;Popups=1\n", "Options", "Popups", "dflt"},
        {"unterminated section header", "[Options\nPopups=1\n", "Options", "Popups", "dflt"},
        {"header name before the last ]", "[Opt]ions]\nPopups=0\n", "Opt", "Popups", "dflt"},
        {"empty file", "", "Options", "Popups", "dflt"},
        {"NUL after the closing bracket", "[Options]\0\nPopups=1\n"s, "Options", "Popups", "1"},
        {"NUL inside the section name", "[Opt\0ions]\nPopups=1\n"s, "Options", "Popups", "dflt"},
        {"empty section name asked for", "[]\nPopups=1\n", "", "Popups", "dflt"},
        {"empty key name asked for", "[Options]\n=1\n", "Options", "", "dflt"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("settings.ini", c.file);
        // With an empty default nothing is written.
        const std::string emptyDefault = c.expected == "dflt" ? "" : c.expected;
        EXPECT_EQ(GetFromINI(c.section, c.key, "", path), emptyDefault) << c.name;
        EXPECT_EQ(ReadFile(path), c.file) << c.name;
        EXPECT_EQ(GetFromINI(c.section, c.key, "dflt", path), c.expected) << c.name;
    }
}

TEST(GetFromINI, MissingFile) {
    TempDir dir;
    const std::string path = dir.Path("settings.ini");
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "");
    EXPECT_FALSE(std::filesystem::exists(path)) << "an empty default writes nothing";
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", path), "1");
    EXPECT_EQ(ReadFile(path), "[Options]\nPopups=1\n") << "a non-empty default is written back";
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1");
}

TEST(GetFromINI, DefaultWrittenBackOverAnEmptyValue) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "; kept\r\n[Options]\r\nPopups=\r\nX=1\r\n");
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", path), "1");
    EXPECT_EQ(ReadFile(path), "; kept\r\n[Options]\r\nPopups=1\r\nX=1\r\n");
}

TEST(GetFromINI, SettingsPathThatIsNoRegularFile) {
    TempDir dir;
    const std::string fifo = dir.Path("settings.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto read = std::async(std::launch::async, [&] { return GetFromINI("Options", "Popups", "1", fifo); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(1)), std::future_status::ready) << "blocked on a FIFO";
    EXPECT_EQ(read.get(), "1");
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", dir.path()), "1");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

struct AddCase {
    const char* name;
    std::string before;  // contents of settings.ini; "<none>" for no file
    std::string section, key, value;
    std::string after;
};

TEST(AddToINI, ChangesOnlyTheKeysLine) {
    const AddCase cases[] = {
        {"creates the file", "<none>", "Options", "Popups", "1", "[Options]\nPopups=1\n"},
        {"empty file", "", "Options", "Popups", "1", "[Options]\nPopups=1\n"},
        {"replaces the value in place",
         "; my settings\n[Other]\na=1\n\n[Options]\nPopups=0\nNext=x\n\n[Last]\nz=9\n", "Options",
         "Popups", "1", "; my settings\n[Other]\na=1\n\n[Options]\nPopups=1\nNext=x\n\n[Last]\nz=9\n"},
        {"CRLF kept", "[Options]\r\nPopups=0\r\n[B]\r\n", "Options", "Popups", "1",
         "[Options]\r\nPopups=1\r\n[B]\r\n"},
        {"the line's own spacing and name kept", "[OPTIONS]\n  POPUPS =  0   \n", "Options", "Popups",
         "2", "[OPTIONS]\n  POPUPS =  2\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[Options]\r\nPopups=0\r\n", "Options", "Popups", "1",
         "\xEF\xBB\xBF[Options]\r\nPopups=1\r\n"},
        {"bytes of other lines kept as they are", "[X]\nk=\xE9\0\xFF\r\x01\n[Options]\nPopups=0\n"s,
         "Options", "Popups", "1", "[X]\nk=\xE9\0\xFF\r\x01\n[Options]\nPopups=1\n"s},
        {"key line without =", "[Options]\nPopups\nX=1\n", "Options", "Popups", "1",
         "[Options]\nPopups=1\nX=1\n"},
        {"empty value replaced", "[Options]\nPopups=\n", "Options", "Popups", "0",
         "[Options]\nPopups=0\n"},
        {"last line without a line break", "[Options]\nPopups=0", "Options", "Popups", "1",
         "[Options]\nPopups=1"},
        {"new key after the section's last line, before the blank line",
         "[Options]\nA=1\n\n[B]\nx=1\n", "Options", "Popups", "1",
         "[Options]\nA=1\nPopups=1\n\n[B]\nx=1\n"},
        {"new key in a CRLF file", "[Options]\r\nA=1\r\n[B]\r\n", "Options", "Popups", "1",
         "[Options]\r\nA=1\r\nPopups=1\r\n[B]\r\n"},
        {"new key at the end without a line break", "[Options]\nA=1", "Options", "Popups", "1",
         "[Options]\nA=1\nPopups=1\n"},
        {"new key in an empty section", "[Options]\n[B]\n", "Options", "Popups", "1",
         "[Options]\nPopups=1\n[B]\n"},
        {"new key only in the first of two sections", "[Options]\nA=1\n[Options]\nPopups=0\n",
         "Options", "Popups", "1", "[Options]\nA=1\nPopups=1\n[Options]\nPopups=0\n"},
        {"new section at the end", "[B]\nx=1\n", "Options", "Popups", "1",
         "[B]\nx=1\n\n[Options]\nPopups=1\n"},
        {"new section in a CRLF file", "[B]\r\nx=1\r\n", "Options", "Popups", "1",
         "[B]\r\nx=1\r\n\r\n[Options]\r\nPopups=1\r\n"},
        {"new section after a last line without a break", "[B]\nx=1", "Options", "Popups", "1",
         "[B]\nx=1\n\n[Options]\nPopups=1\n"},
        {"new section after a blank last line", "[B]\n\n", "Options", "Popups", "1",
         "[B]\n\n[Options]\nPopups=1\n"},
        {"names written without the blanks around them", "<none>", " Options ", "\tPopups ", "1",
         "[Options]\nPopups=1\n"},
        {"unterminated header is no section", "[Options\n", "Options", "Popups", "1",
         "[Options\n\n[Options]\nPopups=1\n"},
        {"value with = [ ; and quotes", "[Options]\nPopups=0\n", "Options", "Popups", "a=[b] ;\"c\"",
         "[Options]\nPopups=a=[b] ;\"c\"\n"},
        {"long line elsewhere", Cat("[A]\nk=", std::string(200000, 'x'), "\n[Options]\nPopups=0\n"),
         "Options", "Popups", "1", Cat("[A]\nk=", std::string(200000, 'x'), "\n[Options]\nPopups=1\n")},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Path("settings.ini");
        std::filesystem::remove(path);
        if (c.before != "<none>") dir.Write("settings.ini", c.before);
        EXPECT_TRUE(AddToINI(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), c.after) << c.name;
        EXPECT_EQ(Listing(dir.path()), "settings.ini ") << c.name;
    }
}

struct RefusedCase {
    const char* name;
    std::string section, key, value;
};

TEST(AddToINI, RefusesTextThatWouldAddLines) {
    const RefusedCase cases[] = {
        {"line feed in the value", "Options", "Popups", "1\n[Evil]\nx=1"},
        {"carriage return in the value", "Options", "Popups", "1\r"},
        {"line break in the key", "Options", "Pop\nups", "1"},
        {"line break in the section", "Opt\r\nions", "Popups", "1"},
        {"NUL in the value", "Options", "Popups", "1\0" "2"s},
        {"key with =, which would set another key", "Options", "Popups=1 ;", "x"},
        {"key that would open a section", "Options", "[Evil]", ""},
        {"empty section", "", "Popups", "1"},
        {"empty key", "Options", "  ", "1"},
    };
    TempDir dir;
    const std::string before = "[Options]\nPopups=0\n";
    const std::string path = dir.Write("settings.ini", before);
    for (const auto& c : cases) {
        EXPECT_FALSE(AddToINI(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), before) << c.name;
    }
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", "")) << "empty path";
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", path + "\0.bak"s)) << "NUL in the path";
    EXPECT_EQ(GetFromINI("Options", "Popups", "d", path + "\0.bak"s), "d") << "NUL in the path";
    EXPECT_EQ(Listing(dir.path()), "settings.ini ");
}

struct RoundTrip {
    std::string written, read;
};

TEST(AddToINI, RoundTrips) {
    const std::string longValue(300, 'x');
    const RoundTrip cases[] = {
        {"1", "1"},
        {"hello world", "hello world"},
        {"café €", "café €"},
        {"a=b", "a=b"},
        {"[x]", "[x]"},
        {";x", ";x"},
        {longValue, longValue.substr(0, 254)},
        // What the read gives back of values the read side changes.
        {"  padded\t", "padded"},
        {"\"quoted\"", "quoted"},
        {"", "dflt"},
    };
    TempDir dir;
    const std::string path = dir.Path("settings.ini");
    for (const auto& c : cases) {
        ASSERT_TRUE(AddToINI("Options", "Popups", c.written, path)) << c.written;
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), c.read == "dflt" ? "" : c.read);
        ASSERT_TRUE(AddToINI("Options", "Other", "keep", path));
    }
    EXPECT_EQ(GetFromINI("Options", "Other", "", path), "keep");
}

TEST(AddToINI, ReplacesTheFileInOneStep) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "[Options]\nPopups=0\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat old;
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    // A reader that has the old file open keeps seeing the old text: the new
    // one is a new file renamed over it, never the old one rewritten.
    FILE* reader = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(reader);

    ASSERT_TRUE(AddToINI("Options", "Popups", "1", path));
    struct stat now;
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0640u) << "permission bits kept";
    char buf[64] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, reader), 19u);
    EXPECT_STREQ(buf, "[Options]\nPopups=0\n");
    std::fclose(reader);
    EXPECT_EQ(ReadFile(path), "[Options]\nPopups=1\n");
}

TEST(AddToINI, PathWithALineBreakIsAPath) {
    TempDir dir;
    const std::string path = dir.Path("odd\nname.ini");
    ASSERT_TRUE(AddToINI("Options", "Popups", "1", path));
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1");
}

TEST(AddToINI, SymbolicLinkStaysALink) {
    TempDir dir;
    const std::string real = dir.Write("real.ini", "[Options]\nPopups=0\n");
    const std::string link = dir.Path("settings.ini");
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(AddToINI("Options", "Popups", "1", link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[Options]\nPopups=1\n");
}

TEST(AddToINI, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    // Tests run as root, which ignores permission bits: make the write fail
    // in ways root cannot get past.
    const std::string file = dir.Write("file", "x");
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", file + "/settings.ini")) << "parent is a file";
    EXPECT_FALSE(GetFromINI("Options", "Popups", "1", file + "/settings.ini").empty());
    EXPECT_EQ(ReadFile(file), "x");

    EXPECT_FALSE(AddToINI("Options", "Popups", "1", dir.path())) << "path is a directory";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));

    // A full disk, as far as this process goes: the temporary file cannot
    // grow past 1000 bytes.
    const std::string before = Cat("[Options]\nPopups=0\n; ", std::string(5000, '.'), "\n");
    const std::string path = dir.Write("settings.ini", before);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = AddToINI("Options", "Popups", "1", path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Listing(dir.path()), "file settings.ini ") << "temporary file removed";
}

long PeakResidentKiB() {
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `size` bytes made of `line` repeated, through a small buffer.
void WriteRepeated(const std::string& path, std::string_view head, const std::string& line,
                   std::size_t size, std::string_view tail) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(head.data(), 1, head.size(), out);
    for (std::size_t written = 0; written < size; written += line.size())
        std::fwrite(line.data(), 1, line.size(), out);
    std::fwrite(tail.data(), 1, tail.size(), out);
    ASSERT_EQ(std::fclose(out), 0);
}

TEST(IniMemory, FileSizeDoesNotDriveMemory) {
    TempDir dir;
    constexpr std::size_t k50MiB = 50u << 20;
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"50 MiB of short lines", "key=value of an ordinary line\n"},
        {"one line of 50 MiB", std::string(4096, 'x')},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("big.ini");
        WriteRepeated(path, "[Big]\nk=", c.line, k50MiB, "\n[Options]\nPopups=0\n");
        const long before = PeakResidentKiB();
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "0") << c.name;
        EXPECT_TRUE(AddToINI("Options", "Popups", "1", path)) << c.name;
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1") << c.name;
        const long grown = PeakResidentKiB() - before;
        std::printf("%s: peak resident memory grew by %ld KiB reading and rewriting it\n", c.name,
                    grown);
        EXPECT_LT(grown, 4 * 1024) << c.name;
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace vesk
