// vesk-facts run as a program: its JSON lines, its readable blocks, its exit
// codes, and (under strace) the bytes the readers read of each file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TagBytes.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using namespace std::literals;
using test::Tag;
using test::TempDir;

// Wraps one argument so that the shell passes it on unchanged. Inside single quotes only the quote
// itself is special, so each one closes the quoted run, adds an escaped quote and opens a new run:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg) q += c == '\'' ? "'\\''"s : std::string(1, c);
    return q + "'";
}

// Result of one run. The exit code is -1 when the process did not exit normally, for example when
// a signal ended it, so it cannot match an expected status.
struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool with these arguments, its standard error to a file.
ToolRun Facts(const std::vector<std::string>& args, const TempDir& dir,
              const std::string& prefix = "") {
    const char* tool = std::getenv("VESK_FACTS");
    if (!tool) throw std::runtime_error("VESK_FACTS is not set");
    // The prefix goes in unquoted, because the shell has to read it as words of its own: variable
    // assignments or a wrapping command such as strace. It must therefore end in a space and quote
    // its own paths.
    std::string command = prefix + Quote(tool);
    for (const auto& a : args) command.append(" ").append(Quote(a));
    // Every run in the same directory overwrites this file, so its text is copied into the result
    // before the next run starts.
    const std::string errFile = dir.Path("stderr.txt");
    command.append(" 2>").append(Quote(errFile));
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    char buf[4096];
    // Drains the pipe to its end before closing it. A tool that writes more than the pipe holds
    // would otherwise block. Appending by count also keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete by the time the return
    // statement reads it.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, test::ReadFile(errFile)};
}

TEST(VeskFacts, JsonLines) {
    TempDir dir;
    // In the third header byte, 0x90, the high four bits are 9, which is 128 kbit/s for MPEG-1
    // Layer III, and the next two are 0, which is 44100 Hz. The tag fields bring what JSON must
    // escape, and trailing blanks that must survive.
    const std::string tagged = dir.Write(
        "tagged.mp3", "\xFF\xFB\x90\x64"s + std::string(400, '\0') +
                          Tag("Title   ", "Say \"hi\"", "back\\slash", "    ", "tab\there\x01"));
    // The byte E9 appears twice with different results: in the path it is invalid UTF-8 and shows
    // as U+FFFD, while in the tag it is read as Latin-1 and shows as é.
    const std::string latin =
        dir.Write("caf\xE9.mp3", "\xFF\xF3\x50\xC4"s + std::string(200, '\0') +
                                     Tag("Caf\xE9", "", "", "1999", ""));
    const std::string untagged =
        dir.Write("untagged.mp3", "\xFF\xFB\xE2\xC0"s + std::string(200, 'x'));
    const std::string text = dir.Write("notes.txt", "hello");
    const std::string missing = dir.Path("missing.mp3");

    // The last argument is a directory, which must give the same record as a missing file. Neither
    // changes the exit status.
    const ToolRun run = Facts({"--json", tagged, latin, untagged, text, missing, dir.path()}, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The tail shared by the records without a tag. It starts with the comma after the status and
    // closes both the tag object and the record.
    const std::string noFields = R"(,"title":"","artist":"","album":"","year":"","comment":""}})";
    const std::string expected =
        R"({"path":")" + tagged +
        R"(","header":{"bitrate":"128","frequency":"44100","mode":"Joint stereo"},)"
        R"("tag":{"status":"","title":"Title   ","artist":"Say \"hi\"","album":"back\\slash",)"
        R"("year":"    ","comment":"tab\there\u0001"}})"
        "\n"
        R"({"path":")" +
        dir.path() + "/caf\uFFFD.mp3" +
        R"(","header":{"bitrate":"40","frequency":"22050","mode":"Mono"},)"
        R"("tag":{"status":"","title":"Café","artist":"","album":"","year":"1999","comment":""}})"
        "\n"
        R"({"path":")" +
        untagged +
        R"(","header":{"bitrate":"320","frequency":"44100","mode":"Mono"},)"
        R"("tag":{"status":"No ID3-Tag found!")" +
        noFields + "\n" + R"({"path":")" + text +
        R"(","header":{"bitrate":"","frequency":"","mode":""},)"
        R"("tag":{"status":"File To short For ID3-Tag!")" +
        noFields + "\n" + R"({"path":")" + missing +
        R"(","header":null,"tag":{"status":"File given In command line was Not found!")" +
        noFields + "\n" + R"({"path":")" + dir.path() +
        R"(","header":null,"tag":{"status":"File given In command line was Not found!")" +
        noFields + "\n";
    // Compares the whole output, so order, field order and line ends count too. The paths are
    // pasted in as they are, which needs a temporary directory whose name has nothing for JSON to
    // escape.
    EXPECT_EQ(run.out, expected);
}

// Covers three outcomes: a tagged file, an empty file that opens but holds no header, and a path
// that cannot be opened. Passing b before a shows that the tool does not sort, and the expected
// text has a blank line between blocks but none after the last.
TEST(VeskFacts, ReadableBlocksInTheOrderGiven) {
    TempDir dir;
    const std::string b = dir.Write("b.mp3", "\xFF\xFB\x90\x64"s + std::string(200, '\0') +
                                                 Tag("Song", "Band", "", "2024", ""));
    const std::string a = dir.Write("a.mp3", "");
    const ToolRun run = Facts({b, a, dir.Path("none.mp3")}, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, b +
                           "\n"
                           "  bitrate:   128 kbit/s\n"
                           "  frequency: 44100 Hz\n"
                           "  mode:      Joint stereo\n"
                           "  title:     \"Song\"\n"
                           "  artist:    \"Band\"\n"
                           "  album:     \"\"\n"
                           "  year:      \"2024\"\n"
                           "  comment:   \"\"\n"
                           "\n" +
                           a +
                           "\n"
                           "  header:    none (the first bytes are no MPEG audio frame header)\n"
                           "  tag:       File To short For ID3-Tag!\n"
                           "\n" +
                           dir.Path("none.mp3") + "\n" +
                           "  header:    none (the file cannot be opened or read)\n"
                           "  tag:       File given In command line was Not found!\n");
}

// One rejected command line; the arguments leave out the program name.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

TEST(VeskFacts, ExitCodes) {
    TempDir dir;
    const UsageCase cases[] = {
        {"no arguments", {}, 2},
        {"only --json", {"--json"}, 2},
        {"unknown option", {"--xml", "a.mp3"}, 2},
        {"unknown short option", {"-x"}, 2},
    };
    for (const auto& c : cases) {
        const ToolRun run = Facts(c.args, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // A rejected command line must leave standard output empty, so that a caller reading
        // records gets none.
        EXPECT_EQ(run.out, "") << c.name;
        // Searches anywhere in the text, since an unknown option puts its own message before the
        // usage line.
        EXPECT_NE(run.err.find("usage: vesk-facts [--json] FILE..."), std::string::npos) << c.name;
    }
    const ToolRun help = Facts({"--help"}, dir);
    EXPECT_EQ(help.exitCode, 0);
    // A match at position 0 means that the output starts with the usage line. Requested help goes
    // to standard output, unlike the usage shown for errors.
    EXPECT_EQ(help.out.rfind("usage: vesk-facts [--json] FILE...\n", 0), 0u);

    // After "--" a name that begins with "-" is a file.
    const ToolRun dash = Facts({"--json", "--", "-missing.mp3"}, dir);
    EXPECT_EQ(dash.exitCode, 0);
    // The null header shows that the name was tried as a file. It is relative, so the test needs
    // no such file in the working directory.
    EXPECT_EQ(dash.out.rfind(R"({"path":"-missing.mp3","header":null,)", 0), 0u);
}

// Every read of `file` that strace saw, as "call length offset".
std::vector<std::string> ReadsOf(const std::string& log, const std::string& file) {
    std::vector<std::string> reads;
    // Matches lines such as pread64(3</tmp/a.mp3>, "..."..., 10, 0) = 10, which gives "pread64 10
    // 0". The path in angle brackets comes from strace's -y option. The offset group is optional
    // because plain read has none.
    const std::regex call(R"((\w+)\(\d+<([^>]*)>, .*?, (\d+)(?:, (\d+))?\) = -?\d+)");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Searches instead of matching the whole line, because -f can put a process id in front.
        // The path must be equal, which drops reads of shared libraries and other files.
        if (!std::regex_search(line, m, call) || m[2] != file) continue;
        const std::string name = m[1];
        if (name.find("read") == std::string::npos) continue;
        reads.push_back(test::Cat(name, " ", m[3].str(), m[4].matched ? " " : "", m[4].str()));
    }
    return reads;
}

TEST(VeskFacts, ReadsOnlyTheBytesNamed) {
    // Tries a real trace first, since strace may be installed and still be denied tracing, as in
    // some containers.
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here";
    TempDir dir;
    // The length is 4 + 5000 + 128 = 5132 bytes, so the closing tag starts at 5004.
    const std::string plain = dir.Write(
        "plain.mp3", "\xFF\xFB\x90\x64"s + std::string(5000, 'x') + Tag("T", "", "", "", ""));
    // The s suffix keeps the NUL bytes in the literal. The last four header bytes give the ID3v2
    // size with seven bits each, so 00 00 01 00 is 128, not 256, and the frame header sits at 10 +
    // 128 = 138.
    const std::string id3 =
        dir.Write("id3.mp3", "ID3\x03\x00\x00\x00\x00\x01\x00"s + std::string(128, '\0') +
                                 "\xFF\xFB\x90\x64" + std::string(3000, 'x'));
    const std::string log = dir.Path("strace.log");
    // Leak detection is off because LeakSanitizer does not work under ptrace. The filter names the
    // whole read family, so a reader that switched to another of these calls would still show up.
    const ToolRun run = Facts(
        {"--json", plain, id3}, dir,
        "ASAN_OPTIONS=detect_leaks=0 strace -f -y -e trace=read,pread64,readv,preadv,preadv2 -o " +
            Quote(log) + " ");
    // Stops here on failure, as the trace of a failed run would say nothing about the readers.
    ASSERT_EQ(run.exitCode, 0);
    const std::string trace = test::ReadFile(log);
    // The header reader: 10 bytes at 0 (an ID3v2 header or the frame header),
    // then 4 bytes after a tag; the tag reader: 127 of the last 128 bytes.
    const std::vector<std::string> plainReads = {"pread64 10 0", "pread64 127 5004"};
    // The file has 10 + 128 + 4 + 3000 = 3142 bytes, so its last 128 start at 3014. They hold no
    // tag, but the reader has to fetch them to find that out.
    const std::vector<std::string> id3Reads = {"pread64 10 0", "pread64 4 138", "pread64 127 3014"};
    // Compares complete lists, so an extra, missing or reordered read fails as well.
    EXPECT_EQ(ReadsOf(trace, plain), plainReads) << trace;
    EXPECT_EQ(ReadsOf(trace, id3), id3Reads) << trace;
}

}  // namespace
}  // namespace vesk
