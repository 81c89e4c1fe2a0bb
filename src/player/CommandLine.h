#pragma once

// The command line: vesk [FILE|file:URI]..., or one command for the running
// player (vesk --next).
//
// Plain C++: what the arguments ask for, the files they name as absolute
// paths (bytes as the file system has them) and, for every argument left
// out, why. main() does the printing and the exiting.

#include <string>
#include <vector>

namespace vesk {

struct CommandLine {
    enum class Action { kRun, kHelp, kVersion, kUsageError, kPlayerCommand };
    Action action = Action::kRun;
    std::vector<std::string> files;     // to add and play, in the order given
    std::vector<std::string> problems;  // one line each: arguments left out, or the bad option
    // With kPlayerCommand: the method of the running player's media interface
    // to call ("PlayPause", "Stop", "Previous", "Next").
    const char* method = nullptr;
};

inline constexpr const char* kUsage =
    "usage: vesk [FILE|file:URI]...\n"
    "       vesk --play-pause | --stop | --previous | --next";

// `cwd` makes relative paths absolute: the running player that may be handed
// them works in a folder of its own.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);

// The text --help prints.
std::string HelpText();

}  // namespace vesk
