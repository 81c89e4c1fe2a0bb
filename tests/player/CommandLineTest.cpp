// vesk [FILE|file:URI]... or vesk --next: what the arguments ask for, and the
// paths they name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using Action = CommandLine::Action;

// Each row is parsed with the temporary folder as the base for relative names, so the process's
// current directory plays no part. The files are written first because the parser looks at the
// disk: a name that does not exist lands in the problems, not in the files.
TEST(CommandLine, OptionsAndFiles) {
    test::TempDir dir;
    const std::string d = dir.path();
    dir.Write("a.mp3", "x");
    dir.Write("b c.mp3", "x");
    // A lone byte E9 is "é" in Latin-1 but an incomplete sequence in UTF-8. The hex escape ends at
    // the "." because that is no hex digit; a letter from a to f there would be read into it.
    dir.Write("caf\xE9.mp3", "x");  // a name that is no UTF-8
    dir.Write("-dash.mp3", "x");

    struct Row {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> files;
        std::size_t problems = 0;
    };
    const Row rows[] = {
        {"nothing", {}, Action::kRun, {}},
        {"help", {"a.mp3", "--help"}, Action::kHelp, {}},
        {"short help", {"-h"}, Action::kHelp, {}},
        {"version", {"--version"}, Action::kVersion, {}},
        {"unknown option", {"a.mp3", "--shuffle"}, Action::kUsageError, {}, 1},
        {"single dash letter", {"-x"}, Action::kUsageError, {}, 1},
        {"relative paths are made absolute",
         {"a.mp3", "b c.mp3"},
         Action::kRun,
         {d + "/a.mp3", d + "/b c.mp3"}},
        {"absolute path as given", {d + "/a.mp3"}, Action::kRun, {d + "/a.mp3"}},
        {"bytes as the file system has them", {"caf\xE9.mp3"}, Action::kRun, {d + "/caf\xE9.mp3"}},
        {"after -- a dash is a name", {"--", "-dash.mp3"}, Action::kRun, {d + "/-dash.mp3"}},
        {"file URI", {"file://" + d + "/b%20c.mp3"}, Action::kRun, {d + "/b c.mp3"}},
        {"file URI of a name that is no UTF-8",
         {"file://" + d + "/caf%E9.mp3"},
         Action::kRun,
         {d + "/caf\xE9.mp3"}},
        {"file URI with localhost",
         {"file://localhost" + d + "/a.mp3"},
         Action::kRun,
         {d + "/a.mp3"}},
        {"file URI without slashes", {"FILE:" + d + "/a.mp3"}, Action::kRun, {d + "/a.mp3"}},
        {"file URI of another host", {"file://elsewhere" + d + "/a.mp3"}, Action::kRun, {}, 1},
        {"missing file left out, the others kept",
         {"a.mp3", "missing.mp3", "b c.mp3"},
         Action::kRun,
         {d + "/a.mp3", d + "/b c.mp3"},
         1},
        {"a folder is no file", {d}, Action::kRun, {}, 1},
        {"duplicates kept", {"a.mp3", "a.mp3"}, Action::kRun, {d + "/a.mp3", d + "/a.mp3"}},
    };
    for (const Row& r : rows) {
        const CommandLine line = ParseCommandLine(r.args, d);
        EXPECT_EQ(line.action, r.action) << r.name;
        EXPECT_EQ(line.files, r.files) << r.name;
        EXPECT_EQ(line.problems.size(), r.problems) << r.name;
    }
    // at(0) throws when no problem was reported, which fails the test instead of reading past the
    // end of the vector.
    EXPECT_NE(ParseCommandLine({"missing.mp3"}, d).problems.at(0).find("missing.mp3"),
              std::string::npos)
        << "the report names the file";
}

// A command for the running player names the media interface's method; it
// stands alone, as a file beside it would be lost.
TEST(CommandLine, CommandsForTheRunningPlayer) {
    test::TempDir dir;
    // The file exists, so the empty file list expected in the rows that name it comes from the
    // usage error and not from a missing file.
    dir.Write("a.mp3", "x");
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string method;
    } rows[] = {
        {{"--play-pause"}, Action::kPlayerCommand, "PlayPause"},
        {{"--stop"}, Action::kPlayerCommand, "Stop"},
        {{"--previous"}, Action::kPlayerCommand, "Previous"},
        {{"--next"}, Action::kPlayerCommand, "Next"},
        {{"--next", "a.mp3"}, Action::kUsageError, ""},
        {{"a.mp3", "--stop"}, Action::kUsageError, ""},
        {{"--next", "--next"}, Action::kUsageError, ""},
        {{"--", "--next"}, Action::kRun, ""},  // a file of that name, here missing
        {{"--pause"}, Action::kUsageError, ""},
    };
    for (const auto& r : rows) {
        const CommandLine line = ParseCommandLine(r.args, dir.path());
        const std::string shown = r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : "");
        EXPECT_EQ(line.action, r.action) << shown;
        // The method is null when no command was given. It is turned into "" first, since
        // comparing a std::string with a null pointer is undefined.
        EXPECT_EQ(line.method ? line.method : "", r.method) << shown;
        EXPECT_TRUE(line.files.empty()) << shown;
    }
    // The two blanks before and the one after match the option as an entry of its own in the help,
    // not as a piece of a longer option or a mention within a sentence.
    for (const char* option : {"--play-pause", "--stop", "--previous", "--next"})
        EXPECT_NE(HelpText().find(std::string("  ") + option + " "), std::string::npos) << option;
}

// Every file named and left out is reported with the reason, the ones kept
// are kept in their order: a file the playlist would not take (no "." in its
// path) is said so rather than dropped without a word.
TEST(CommandLine, EveryFileLeftOutIsReported) {
    test::TempDir dir;
    const std::string d = dir.path();
    // The rule looks at the whole path, not just the file's name: in a folder such as "/tmp/x.y"
    // the file "nodot" would be accepted and the first expected report would not come.
    if (d.find('.') != std::string::npos) GTEST_SKIP() << "the test folder's path has a '.'";
    dir.Write("a.mp3", "x");
    dir.Write("nodot", "x");
    // Five names, one kept and four left out, each for a different reason. The "--" is neither a
    // file nor a problem.
    const CommandLine line =
        ParseCommandLine({"--", "nodot", "a.mp3", "missing.mp3", d, "file://host/x.mp3"}, d);
    EXPECT_EQ(line.action, Action::kRun);
    EXPECT_EQ(line.files, std::vector<std::string>{d + "/a.mp3"});
    // Compared as a whole list, so the order of the arguments is checked too. The reports quote
    // each name as it was given, 'missing.mp3' and not its absolute path.
    const std::vector<std::string> expected = {
        "vesk: 'nodot' left out: the playlist takes only paths with a '.'",
        "vesk: 'missing.mp3': No such file or directory",
        "vesk: '" + d + "' is not a file",
        "vesk: 'file://host/x.mp3' names no local file",
    };
    EXPECT_EQ(line.problems, expected);
}

}  // namespace
}  // namespace vesk
