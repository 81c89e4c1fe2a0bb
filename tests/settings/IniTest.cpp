/*
 * Exercises GetFromINI and AddToINI, which read and set one key of a settings file, on real files
 * in temporary folders. The tests write a file, make the call and compare the result and the bytes
 * on disk, so a change to any other line shows up. The two functions are coupled: a read that
 * finds nothing returns its default and also saves a non-empty one, so a test that must leave the
 * file untouched reads with an empty default. Later tests turn to how a save reaches the disk:
 * renames, links, ownership, leftovers and failed writes, then UTF-16 and the size cap. Some
 * checks need root and are left out for other users.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "AsUser.h"
#include "Ini.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using namespace std::literals;
using test::Cat;
using test::ReadFile;
using test::TempDir;

// Every name in the directory, to see that no temporary file was left behind.
std::string Listing(const std::string& dir) {
    // The directory iterator gives names in no fixed order, so they are sorted before being
    // joined. It also yields names that begin with a dot, as the temporary files do. A space
    // follows every name, the last one too, which is why the expected text for a single file is
    // "settings.ini " with a blank at its end.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) listing += name + " ";
    return listing;
}

// One read and its result. An expected value of "dflt" marks a key that counts as not found, so
// the same row serves for both defaults the test passes in.
struct GetCase {
    const char* name;
    std::string file;  // contents of settings.ini
    std::string section, key;
    std::string expected;
};

// Runs each row twice, first with an empty default and then with "dflt". Rows ending in "dflt"
// cover what counts as not found: a key or section that is absent, but also a value that is empty
// once blanks and quotes are taken off. Rows whose text holds a NUL need the s suffix, as a plain
// literal would end at it.
TEST(GetFromINI, ReadsOneKeyAsThePrivateProfileCallsDo) {
    // Longer than the 254 bytes a read returns. In the quoted row the line holds 302 bytes after
    // the equals sign, and the expected 254 are all v: the quotes come off before the cut,
    // otherwise an opening quote would be left in the result.
    const std::string longValue(300, 'v');
    const GetCase cases[] = {
        {"plain", "[Options]\nPopups=0\n", "Options", "Popups", "0"},
        {"section and key without regard to case", "[oPTIONS]\npopUPS=0\n", "OPTIONS", "popups",
         "0"},
        {"blanks around the names in the file", "  [  Options\t]  \n\t Popups  =0\n", "Options",
         "Popups", "0"},
        {"blanks around the names asked for", "[Options]\nPopups=0\n", "  Options ", " Popups\t",
         "0"},
        {"blanks around the value", "[Options]\nPopups =  a b  \n", "Options", "Popups", "a b"},
        {"CRLF lines", "[Options]\r\nPopups=2\r\n", "Options", "Popups", "2"},
        {"last line without a line break", "[Options]\nPopups=1", "Options", "Popups", "1"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[Options]\r\nPopups=0\r\n", "Options", "Popups",
         "0"},
        {"other sections and keys around it",
         "[A]\nPopups=9\n\n[Options]\nX=1\nPopups=2\nY=3\n[B]\n", "Options", "Popups", "2"},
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
        {"a very long blank run around a name",
         Cat("[", std::string(100000, ' '), "Options]\nPopups", std::string(100000, '\t'), "=5\n"),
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
    // All rows share one folder and one file name, so each row has to write its text afresh: the
    // second read of the row before may have added a key.
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("settings.ini", c.file);
        // With an empty default nothing is written.
        const std::string emptyDefault = c.expected == "dflt" ? "" : c.expected;
        // The read with the empty default has to come first, with the file compared right after
        // it. The later read with "dflt" may write to the file. For "missing key" the first read
        // gives an empty string and leaves "Other=1" alone, and the second gives "dflt".
        EXPECT_EQ(GetFromINI(c.section, c.key, "", path), emptyDefault) << c.name;
        EXPECT_EQ(ReadFile(path), c.file) << c.name;
        EXPECT_EQ(GetFromINI(c.section, c.key, "dflt", path), c.expected) << c.name;
    }
}

// The reads build on each other: an empty default leaves no file, a default of "1" creates one,
// and the last read finds what the second one stored.
TEST(GetFromINI, MissingFile) {
    TempDir dir;
    const std::string path = dir.Path("settings.ini");
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "");
    EXPECT_FALSE(std::filesystem::exists(path)) << "an empty default writes nothing";
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", path), "1");
    EXPECT_EQ(ReadFile(path), "[Options]\nPopups=1\n") << "a non-empty default is written back";
    // With an empty default, the "1" can come from nowhere but the file.
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1");
}

// An empty value counts as not found, so the default is saved, but into the line that is already
// there. No second Popups line appears, and the comment, the next key and the CRLF line ends stay
// as they were.
TEST(GetFromINI, DefaultWrittenBackOverAnEmptyValue) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "; kept\r\n[Options]\r\nPopups=\r\nX=1\r\n");
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", path), "1");
    EXPECT_EQ(ReadFile(path), "; kept\r\n[Options]\r\nPopups=1\r\nX=1\r\n");
}

// Opening a FIFO for reading normally waits until some process opens it for writing, which nobody
// does here. The path must be recognised as no regular file without such a wait, and the default
// returned although it cannot be stored.
TEST(GetFromINI, SettingsPathThatIsNoRegularFile) {
    TempDir dir;
    const std::string fifo = dir.Path("settings.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The read runs on a thread of its own so that the test can put a time limit on it. The async
    // policy is needed: a deferred call would not start until get(), and wait_for would report it
    // as deferred, not ready.
    auto read =
        std::async(std::launch::async, [&] { return GetFromINI("Options", "Popups", "1", fifo); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(1)), std::future_status::ready)
        << "blocked on a FIFO";
    EXPECT_EQ(read.get(), "1");
    // A folder in place of the file gives the default as well, and the attempt to save that
    // default must not replace the folder.
    EXPECT_EQ(GetFromINI("Options", "Popups", "1", dir.path()), "1");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

// One save, with the whole file before and after it. The comparison is byte for byte, so line
// ends, blank lines and comments are part of what a row promises.
struct AddCase {
    const char* name;
    std::string before;  // contents of settings.ini; "<none>" for no file
    std::string section, key, value;
    std::string after;
};

// Rows fall into three kinds: the key exists and its value is replaced in its line, the section
// exists and gains a line, or a section is added at the end. A new key goes after the section's
// last line that is not blank, so "A=1", blank, "[B]" becomes "A=1", "Popups=1", blank, "[B]". A
// new section is set off by one blank line, unless the file already ends in one or is empty. Added
// lines take the line ends the file uses.
TEST(AddToINI, ChangesOnlyTheKeysLine) {
    const AddCase cases[] = {
        {"creates the file", "<none>", "Options", "Popups", "1", "[Options]\nPopups=1\n"},
        {"empty file", "", "Options", "Popups", "1", "[Options]\nPopups=1\n"},
        {"replaces the value in place",
         "; my settings\n[Other]\na=1\n\n[Options]\nPopups=0\nNext=x\n\n[Last]\nz=9\n", "Options",
         "Popups", "1",
         "; my settings\n[Other]\na=1\n\n[Options]\nPopups=1\nNext=x\n\n[Last]\nz=9\n"},
        {"CRLF kept", "[Options]\r\nPopups=0\r\n[B]\r\n", "Options", "Popups", "1",
         "[Options]\r\nPopups=1\r\n[B]\r\n"},
        {"the line's own spacing and name kept", "[OPTIONS]\n  POPUPS =  0   \n", "Options",
         "Popups", "2", "[OPTIONS]\n  POPUPS =  2\n"},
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
        {"value with = [ ; and quotes", "[Options]\nPopups=0\n", "Options", "Popups",
         "a=[b] ;\"c\"", "[Options]\nPopups=a=[b] ;\"c\"\n"},
        {"long line elsewhere", Cat("[A]\nk=", std::string(200000, 'x'), "\n[Options]\nPopups=0\n"),
         "Options", "Popups", "1",
         Cat("[A]\nk=", std::string(200000, 'x'), "\n[Options]\nPopups=1\n")},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Path("settings.ini");
        std::filesystem::remove(path);
        if (c.before != "<none>") dir.Write("settings.ini", c.before);
        EXPECT_TRUE(AddToINI(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), c.after) << c.name;
        // The settings file must be alone in its folder after each save, which shows that the
        // temporary file was renamed or removed.
        EXPECT_EQ(Listing(dir.path()), "settings.ini ") << c.name;
    }
}

// Text that a save must turn down before it touches the file.
struct RefusedCase {
    const char* name;
    std::string section, key, value;
};

// The format has no way to escape a line break, so text holding one would become lines of its own:
// the value in the first row would add a section Evil with a key x. A key may not hold an equals
// sign either, since "Popups=1 ;" with the value "x" would be written as "Popups=1 ;=x" and read
// back as a value for Popups. A key or section made up of blanks counts as empty.
TEST(AddToINI, RefusesTextThatWouldAddLines) {
    const RefusedCase cases[] = {
        {"line feed in the value", "Options", "Popups", "1\n[Evil]\nx=1"},
        {"carriage return in the value", "Options", "Popups", "1\r"},
        {"line break in the key", "Options", "Pop\nups", "1"},
        {"line break in the section", "Opt\r\nions", "Popups", "1"},
        {"NUL in the value", "Options", "Popups",
         "1\0"
         "2"s},
        {"key with =, which would set another key", "Options", "Popups=1 ;", "x"},
        {"key that would open a section", "Options", "[Evil]", ""},
        {"empty section", "", "Popups", "1"},
        {"empty key", "Options", "  ", "1"},
    };
    TempDir dir;
    const std::string before = "[Options]\nPopups=0\n";
    // Written once for all rows, as no refused call may change it. A row that did would also make
    // the rows after it fail.
    const std::string path = dir.Write("settings.ini", before);
    for (const auto& c : cases) {
        EXPECT_FALSE(AddToINI(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), before) << c.name;
    }
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", "")) << "empty path";
    // System calls take a path up to its first NUL, so this one would reach the existing
    // settings.ini. The save must be refused, and the read below must give "d" and not the "0"
    // stored in that file.
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", path + "\0.bak"s)) << "NUL in the path";
    EXPECT_EQ(GetFromINI("Options", "Popups", "d", path + "\0.bak"s), "d") << "NUL in the path";
    EXPECT_EQ(Listing(dir.path()), "settings.ini ");
}

// A value as saved and as read back. "dflt" in the second field stands for a value that counts as
// not found.
struct RoundTrip {
    std::string written, read;
};

// Saving stores the text as given, and the changes happen on reading: blanks and a matching pair
// of quotes are dropped and the result is cut to 254 bytes. A caller that needs outer blanks or
// quotes kept cannot rely on a plain round trip.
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
    // The rows work on one growing file. From the second row on, Popups is replaced with the Other
    // line below it, by values of very different lengths, and the read after the loop shows that
    // this neighbour came through.
    for (const auto& c : cases) {
        ASSERT_TRUE(AddToINI("Options", "Popups", c.written, path)) << c.written;
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), c.read == "dflt" ? "" : c.read);
        ASSERT_TRUE(AddToINI("Options", "Other", "keep", path));
    }
    EXPECT_EQ(GetFromINI("Options", "Other", "", path), "keep");
}

// Covers the usual save of a file with a single name: the new text goes to another file, which is
// then renamed over the path. A reader therefore sees the whole old text or the whole new one, and
// the permission bits have to be carried over by hand since the file is a new one.
TEST(AddToINI, ReplacesTheFileInOneStep) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "[Options]\nPopups=0\n");
    // Set explicitly so that the check does not depend on the umask of whoever runs the test.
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
    // The open reader keeps the old file's inode in use, so its number cannot be handed to the new
    // file, and different numbers do prove a different file.
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0640u) << "permission bits kept";
    char buf[64] = {};
    // The old text is 10 bytes for "[Options]" and its line break plus 9 for "Popups=0" and its
    // own, 19 in all. Reading one byte less than the buffer holds leaves a zero at the end for the
    // string comparison.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, reader), 19u);
    EXPECT_STREQ(buf, "[Options]\nPopups=0\n");
    std::fclose(reader);
    EXPECT_EQ(ReadFile(path), "[Options]\nPopups=1\n");
}

// Line breaks are refused in the section, key and value because those end up in the file's text.
// The path does not, so the same character is allowed there.
TEST(AddToINI, PathWithALineBreakIsAPath) {
    TempDir dir;
    const std::string path = dir.Path("odd\nname.ini");
    ASSERT_TRUE(AddToINI("Options", "Popups", "1", path));
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1");
}

// A link the user owns is written through to its target, which a write
// creates when it is missing; the link stays a link.
TEST(AddToINI, SymbolicLinksAreWrittenThrough) {
    // The targets are relative, so they are resolved from the folder that holds the link.
    struct Case {
        const char* name;
        const char* target;  // what settings.ini points to
        const char* file;    // the file written, from the test folder
        const char* before;  // its contents; nullptr for none
        bool written;
    } cases[] = {
        {"to an existing file", "real.ini", "real.ini", "[Options]\nPopups=0\n", true},
        {"to a link to an existing file", "hop.ini", "real.ini", "[Options]\nPopups=0\n", true},
        {"to a missing file in an existing folder", "real/new.ini", "real/new.ini", nullptr, true},
        {"to a missing file in a missing folder", "gone/new.ini", "gone/new.ini", nullptr, false},
        {"to itself", "settings.ini", "settings.ini", nullptr, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.Path("real"));
        // hop.ini is made for every row but matters to the second, where settings.ini leads to
        // hop.ini and that one to real.ini.
        ASSERT_EQ(::symlink("real.ini", dir.Path("hop.ini").c_str()), 0);
        const std::string link = dir.Path("settings.ini");
        ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
        if (c.before) dir.Write(c.file, c.before);
        // Taken after the links and any first file are in place, so that a refused save can be
        // shown to have added nothing to either folder.
        const std::string listing = Listing(dir.path()) + Listing(dir.Path("real"));

        EXPECT_EQ(AddToINI("Options", "Popups", "1", link), c.written) << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
        if (c.written) {
            EXPECT_EQ(ReadFile(dir.Path(c.file)), "[Options]\nPopups=1\n") << c.name;
            EXPECT_EQ(GetFromINI("Options", "Popups", "", link), "1") << c.name;
        } else {
            EXPECT_EQ(Listing(dir.path()) + Listing(dir.Path("real")), listing) << c.name;
        }
    }
}

// A chain of links is followed as far as the kernel follows one when it opens
// the path, and refused where the kernel refuses it.
TEST(AddToINI, FollowsAsManyLinksAsTheKernel) {
    // Linux gives up with ELOOP after 40 links in one lookup, so 40 is the longest chain that
    // opens and 41 the shortest that does not.
    for (int links : {40, 41}) {
        TempDir dir;
        dir.Write("real.ini", "[Options]\nPopups=0\n");
        std::string next = "real.ini";
        // Built from the far end: with 40 links, link40 points to real.ini, link39 to link40, and
        // so on down to link1. Opening link1 thus follows exactly as many links as the loop made.
        for (int i = links; i >= 1; --i) {
            const std::string name = "link" + std::to_string(i);
            ASSERT_EQ(::symlink(next.c_str(), dir.Path(name).c_str()), 0);
            next = name;
        }
        const std::string first = dir.Path("link1");
        // Asks the kernel itself, and the results of the read and the save are then held against
        // its answer and not against the number.
        const int fd = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
        const bool kernelOpens = fd >= 0;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(kernelOpens, links <= 40) << links << " links";

        EXPECT_EQ(GetFromINI("Options", "Popups", "", first), kernelOpens ? "0" : "") << links;
        EXPECT_EQ(AddToINI("Options", "Popups", "1", first), kernelOpens) << links;
        EXPECT_EQ(ReadFile(dir.Path("real.ini")),
                  kernelOpens ? "[Options]\nPopups=1\n" : "[Options]\nPopups=0\n")
            << links;
    }
}

// What a save killed before its rename leaves behind is removed by the next
// save, and nothing that only looks like it.
TEST(AddToINI, RemovesStaleTemporaryFilesOfItsOwn) {
    // A process that has ended: the writer of a leftover.
    const pid_t gone = ::fork();
    // _exit ends the child at once, without running exit handlers or flushing output buffers
    // copied from the test process.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child remains as a zombie and its process number still
    // counts as in use. Only after this does the number belong to no process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());

    // A leftover is named after the settings file, with a dot in front, then a process number, a
    // second number and "tmp". It is removed when the name fits, the process is gone and the file
    // is older than the save; each row after the first breaks one of these conditions.
    struct Case {
        const char* name;
        std::string file;
        bool old = true;  // written before the save began
        bool removed;
    };
    const Case cases[] = {
        {"a leftover of a killed save", ".settings.ini." + dead + ".7.tmp", true, true},
        {"written after the save began", ".settings.ini." + dead + ".8.tmp", false, false},
        {"of a player that is saving now", ".settings.ini." + alive + ".9.tmp", true, false},
        {"of another settings file", ".other.ini." + dead + ".7.tmp", true, false},
        {"another pattern", ".settings.ini." + dead + ".tmp", true, false},
        {"not hidden", "settings.ini." + dead + ".7.tmp", true, false},
        {"letters for digits", ".settings.ini.x." + dead + ".tmp", true, false},
    };
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "[Options]\nPopups=0\n");
    const auto now = std::chrono::system_clock::now();
    for (const Case& c : cases) {
        const std::string file = dir.Write(c.file, "[Options]\nPopups=");
        // An hour either way keeps the file's time clearly before or after the save, however
        // coarse the file system's clock is.
        const auto when = now + (c.old ? -1h : 1h);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
        const struct timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
        // Sets access and modification time together, in whole seconds. This has to follow the
        // write, which would set the modification time to the present.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    // A folder of the pattern is no file of the save's.
    std::filesystem::create_directory(dir.Path(".settings.ini." + dead + ".3.tmp"));

    // A single save faces all the leftovers at once, so removing the stale one must not take any
    // of its neighbours along.
    ASSERT_TRUE(AddToINI("Options", "Popups", "1", path));
    EXPECT_EQ(ReadFile(path), "[Options]\nPopups=1\n");
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.Path(c.file)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path(".settings.ini." + dead + ".3.tmp")));

    // Giving a file away takes root. This leftover fits in name, age and ended process, so its
    // owner is the one thing that can keep it.
    if (test::RunningAsRoot()) {
        const std::string others = dir.Write(".settings.ini." + dead + ".5.tmp", "x");
        const struct timespec old[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, others.c_str(), old, 0), 0);
        ASSERT_TRUE(test::GiveToNobody(others.c_str()));
        ASSERT_TRUE(AddToINI("Options", "Popups", "0", path));
        EXPECT_TRUE(std::filesystem::exists(others)) << "another user's file is kept";
    }
}

// Another user's link is not followed, for reading or writing: as root, a
// link to /etc/passwd would otherwise have it rewritten.
TEST(AddToINI, AnotherUsersLinkIsNotFollowed) {
    if (!test::RunningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
    TempDir dir;
    const std::string before = "[Options]\nPopups=0\n";
    const std::string real = dir.Write("real.ini", before);
    const std::string link = dir.Path("settings.ini");
    // The existing target shows that its contents are neither read nor changed, the missing one
    // that no file is created through the link.
    for (const char* target : {"real.ini", "missing.ini"}) {
        // Removes the link itself and not what it points to, so real.ini is still there for the
        // second round.
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(target, link.c_str()), 0);
        ASSERT_TRUE(test::GiveToNobody(link.c_str()));
        EXPECT_FALSE(AddToINI("Options", "Popups", "1", link)) << target;
        // real.ini holds "0", so an empty result shows that the link was not followed even for
        // reading. The next read passes a non-empty default, whose write-back must not go through
        // the link either.
        EXPECT_EQ(GetFromINI("Options", "Popups", "", link), "") << target;
        EXPECT_EQ(GetFromINI("Options", "Popups", "d", link), "d") << target;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << target;
        EXPECT_EQ(ReadFile(real), before) << target;
        EXPECT_EQ(Listing(dir.path()), "real.ini settings.ini ") << target;
    }
}

// A link of one's own does not lead into another user's file: root, who may
// write any file, would rewrite it. The file is still read, and a link to a
// file of one's own is written as ever.
TEST(AddToINI, LinkIntoAnotherUsersFileIsNotWritten) {
    if (!test::RunningAsRoot()) GTEST_SKIP() << "only root can make a file of another user's";
    TempDir dir;
    const std::string before = "[Options]\nPopups=0\n";
    const std::string real = dir.Write("real.ini", before);
    ASSERT_TRUE(test::GiveToNobody(real.c_str()));
    const std::string link = dir.Path("settings.ini");
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", link));
    // Reading is allowed here, unlike through a link that belongs to someone else. The empty
    // default keeps the read from trying to save.
    EXPECT_EQ(GetFromINI("Options", "Popups", "", link), "0");
    EXPECT_EQ(ReadFile(real), before);
    EXPECT_EQ(Listing(dir.path()), "real.ini settings.ini ");
    // Root names the file directly this time, with no link in between, and the same owner is no
    // obstacle. The refusal above therefore depends on the link and the file's owner together.
    EXPECT_TRUE(AddToINI("Options", "Popups", "1", real)) << "the file itself is not refused";
}

// A file the user may not write is not replaced, though its folder would let
// the user rename another file over it.
TEST(AddToINI, ReadOnlyFileIsRespected) {
    TempDir dir;
    const std::string before = "[Options]\nPopups=0\n";
    const std::string path = dir.Write("settings.ini", before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder is handed over too, so that its owner could create and rename files in it. What
    // stops the save must then be the mode of the file itself.
    ASSERT_TRUE(test::GiveToNobody(dir.path().c_str()));
    ASSERT_TRUE(test::GiveToNobody(path.c_str()));
    // Root may write a file whatever its mode says, so the calls below have to be made as a user
    // for whom 0444 counts.
    const test::AsNobody nobody;
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", path));
    EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "0") << "still read";
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Listing(dir.path()), "settings.ini ");
}

// A file with two names stays one file: both names show the new value. A
// file of several names of another user's is not written at all.
TEST(AddToINI, HardLinkedFileIsWrittenInPlace) {
    TempDir dir;
    const std::string before = "; shared\n[Options]\nPopups=0\n[Other]\nx=1\n";
    const std::string path = dir.Write("settings.ini", before);
    const std::string other = dir.Path("other.ini");
    // Gives the file a second name. Renaming a new file over one of them would leave the other
    // with the old text, so this save has to write into the existing file.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat old;
    ASSERT_EQ(::stat(path.c_str(), &old), 0);

    // "12" is a byte longer than "0", so everything after the value moves towards the end and the
    // file grows. The call with an empty value below goes the other way, by two bytes, and the end
    // of the file must be cut off to match.
    ASSERT_TRUE(AddToINI("Options", "Popups", "12", path));
    const std::string after = "; shared\n[Options]\nPopups=12\n[Other]\nx=1\n";
    EXPECT_EQ(ReadFile(path), after);
    EXPECT_EQ(ReadFile(other), after);
    ASSERT_TRUE(AddToINI("Options", "Popups", "", other));  // shorter: the rest moves up
    EXPECT_EQ(ReadFile(path), "; shared\n[Options]\nPopups=\n[Other]\nx=1\n");
    struct stat now;
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // The opposite of the check for a file with one name: here the inode has to stay the same, as
    // both names refer to it.
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(Listing(dir.path()), "other.ini settings.ini ");

    // The file still has its two names when it changes owner, so this is the case of a shared file
    // that belongs to someone else, refused even for root.
    if (test::RunningAsRoot()) {
        ASSERT_TRUE(test::GiveToNobody(path.c_str()));
        const std::string owned = ReadFile(path);
        EXPECT_FALSE(AddToINI("Options", "Popups", "1", path));
        EXPECT_EQ(ReadFile(path), owned);
    }
}

TEST(AddToINI, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    // Tests run as root, which ignores permission bits: make the write fail
    // in ways root cannot get past.
    const std::string file = dir.Write("file", "x");
    EXPECT_FALSE(AddToINI("Options", "Popups", "1", file + "/settings.ini")) << "parent is a file";
    // The default cannot be stored under a path whose parent is a file, but the caller still gets
    // a value.
    EXPECT_FALSE(GetFromINI("Options", "Popups", "1", file + "/settings.ini").empty());
    EXPECT_EQ(ReadFile(file), "x");

    EXPECT_FALSE(AddToINI("Options", "Popups", "1", dir.path())) << "path is a directory";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));

    // A full disk, as far as this process goes: the temporary file cannot
    // grow past 1000 bytes.
    const std::string before = Cat("[Options]\nPopups=0\n; ", std::string(5000, '.'), "\n");
    // The text is 19 + 2 + 5000 + 1 = 5022 bytes, far more than the limit set below allows for a
    // new copy. It has to be written before that limit is in force.
    const std::string path = dir.Write("settings.ini", before);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that AddToINI can handle.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit and leaves the hard one as it was, so that the old value can be set
    // again without special rights.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal handler are back, since the
    // limit applies to every file this process writes, not just the one under test.
    const bool written = AddToINI("Options", "Popups", "1", path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Listing(dir.path()), "file settings.ini ") << "temporary file removed";
}

// A file with a UTF-16 byte order mark, little- or big-endian: the bytes of
// `text` as UTF-16 after the mark.
std::string Utf16File(std::u16string_view text, bool bigEndian = false) {
    // Starts with the mark U+FEFF in the chosen byte order. After it, the letter P, 0x0050,
    // becomes the bytes 50 00 in a little-endian file and 00 50 in a big-endian one.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Goes by 16-bit units and not by characters. U+1F3B5 comes as the pair D83C DFB5, and each
    // unit has its bytes ordered on its own. A surrogate without its partner passes through
    // unchanged, which one of the rows below needs.
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A UTF-16 file is read and written as UTF-16, with its values in UTF-8, and
// keeps its mark, its line breaks and every other line.
TEST(Utf16File, ReadAndWrittenAsUtf16) {
    // "x" and 126 two-byte characters: 253 bytes, as the 127th would be cut in two.
    std::string cut = "x";
    for (int i = 0; i < 126; ++i) cut += "\xC3\xA9";
    // The file's text is given in UTF-16 without the mark, which Utf16File adds, while the values
    // passed to and from the functions are UTF-8. The euro sign, for one, is E2 82 AC to the
    // caller and the single unit 20AC in the file. A lone surrogate has no UTF-8 form and is read
    // as U+FFFD, the bytes EF BF BD.
    struct Case {
        const char* name;
        std::u16string before;
        bool bigEndian;
        std::string read;  // the value before the write
        std::string value;
        std::u16string after;
    } cases[] = {
        {"value replaced", u"; caf\u00e9\r\n[Options]\r\nPopups=0\r\n[B]\r\nk=1\r\n", false, "0",
         "1", u"; caf\u00e9\r\n[Options]\r\nPopups=1\r\n[B]\r\nk=1\r\n"},
        {"big-endian", u"[Options]\nPopups=2\n", true, "2", "0", u"[Options]\nPopups=0\n"},
        {"new key in the section", u"[Options]\r\nA=1\r\n\r\n[B]\r\n", false, "", "1",
         u"[Options]\r\nA=1\r\nPopups=1\r\n\r\n[B]\r\n"},
        {"new section", u"[B]\nk=\U0001F3B5\n", false, "", "1",
         u"[B]\nk=\U0001F3B5\n\n[Options]\nPopups=1\n"},
        {"only the mark", u"", false, "", "1", u"[Options]\nPopups=1\n"},
        {"values beyond ASCII both ways", u"[Options]\nPopups=\"caf\u00e9 \U0001F3B5\"\n", false,
         "caf\xC3\xA9 \xF0\x9F\x8E\xB5", "\xE2\x82\xAC", u"[Options]\nPopups=\u20AC\n"},
        {"a surrogate without its pair", u"[Options]\nPopups=a\xD800\n", false, "a\xEF\xBF\xBD",
         "1", u"[Options]\nPopups=1\n"},
        {"a value cut to 254 bytes at a character's start",
         u"[Options]\nPopups=x" + std::u16string(200, u'\u00e9'), false, cut, "1",
         u"[Options]\nPopups=1"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("settings.ini", Utf16File(c.before, c.bigEndian));
        // The empty default matters for the rows without the key: a non-empty one would be saved
        // here and spoil the comparison after the write.
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), c.read) << c.name;
        ASSERT_TRUE(AddToINI("Options", "Popups", c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), Utf16File(c.after, c.bigEndian)) << c.name;
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), c.value) << c.name;
    }
}

// What a UTF-16 file cannot take, or a file of an encoding not known, is left
// as it was.
TEST(Utf16File, LeftAloneWhenItCannotTakeTheText) {
    const std::string utf16 = Utf16File(u"[Options]\nPopups=0\n");
    // In the first row E9 opens a three-byte UTF-8 sequence that never comes, so the value cannot
    // be turned into UTF-16. In the second the bytes do not divide into whole units: the key can
    // still be read, but a save is refused. The UTF-32 mark FF FE 00 00 begins with the UTF-16
    // one, so two bytes are not enough to tell them apart; its text is built with a length because
    // it holds zeros.
    struct Case {
        const char* name;
        std::string before, value, read;
    } cases[] = {
        {"a value not in UTF-8", utf16, "caf\xE9", "0"},
        {"an odd byte at the end", utf16 + "x", "1", "0"},
        {"a UTF-32 file", std::string("\xFF\xFE\0\0[\0\0\0", 8), "1", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("settings.ini", c.before);
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), c.read) << c.name;
        EXPECT_FALSE(AddToINI("Options", "Popups", c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), c.before) << c.name;
    }
}

// The file is read whole up to kIniFileMax bytes; a larger one is neither
// read nor written (and never loaded into memory).
TEST(IniSize, LargerFileThanTheCapIsLeftAlone) {
    TempDir dir;
    // The wanted section comes last, behind one huge value, so a read that stopped short of the
    // end would miss it.
    const std::string head = "[Big]\nk=", tail = "\n[Options]\nPopups=0\n";
    for (std::size_t size : {kIniFileMax, kIniFileMax + 1}) {
        const std::string before =
            Cat(head, std::string(size - head.size() - tail.size(), 'x'), tail);
        // Guards the arithmetic above: 8 bytes of head, 20 of tail and filler for the rest must
        // land exactly on the cap or one byte past it.
        ASSERT_EQ(before.size(), size);
        const std::string path = dir.Write("settings.ini", before);
        const bool fits = size <= kIniFileMax;
        EXPECT_EQ(GetFromINI("Options", "Popups", "", path), fits ? "0" : "") << size;
        // Replacing "0" with "1" does not change the length, so the file at the cap still fits
        // after the save and the outcome depends on the size before it alone.
        EXPECT_EQ(AddToINI("Options", "Popups", "1", path), fits) << size;
        if (!fits) {
            EXPECT_EQ(ReadFile(path), before) << size;
        }
    }
}

// A save whose file would grow past kIniFileMax is refused, the file kept as
// it was: the next start would not read it, and the setting would be lost.
TEST(IniSize, SaveThatWouldGrowPastTheCapIsRefused) {
    TempDir dir;
    const std::string head = "[Big]\nk=", added = "\n[Options]\nPopups=1\n";
    // Counts the size after the save. The save adds 20 bytes, a blank line, the section and the
    // key, so the file starts out 20 bytes smaller, and the further 1 taken off the filler is the
    // line break that ends it. Both files are below the cap beforehand; what differs is whether
    // the result is.
    for (std::size_t after : {kIniFileMax, kIniFileMax + 1}) {
        // No [Options] section: the save adds it, after a blank line.
        const std::string before =
            Cat(head, std::string(after - added.size() - head.size() - 1, 'x'), "\n");
        const std::string path = dir.Write("settings.ini", before);
        const bool fits = after <= kIniFileMax;
        EXPECT_EQ(AddToINI("Options", "Popups", "1", path), fits) << after;
        if (fits) {
            EXPECT_EQ(ReadFile(path).size(), after);
            EXPECT_EQ(GetFromINI("Options", "Popups", "", path), "1") << after;
        } else {
            EXPECT_EQ(ReadFile(path), before) << after;
            // The refused save leaves a file that is still within the cap, so its one long value
            // is read as usual and cut to 254 bytes.
            EXPECT_EQ(GetFromINI("Big", "k", "", path).size(), 254u) << "still read";
        }
        // Holds for both sizes: neither a finished save nor a refused one may leave a temporary
        // file of this size in the folder.
        EXPECT_EQ(Listing(dir.path()), "settings.ini ") << after;
    }
}

}  // namespace
}  // namespace vesk
