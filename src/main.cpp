// The vesk launcher: the command line read; when a player already runs in
// this session, the files handed to it; otherwise the player module loaded
// and run (PlayerMain.cpp).
//
//   vesk [FILE|file:URI]...
//   vesk --play-pause | --stop | --previous | --next
//
// It links neither Qt nor GStreamer: loading their libraries alone takes
// several bus round trips, and a launch that only hands its files over needs
// none of them.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FileBytes.h"
#include "HandOver.h"
#include "PlayerMain.h"

#ifndef VESK_VERSION
#define VESK_VERSION "unknown"
#endif

namespace {

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Where the player module is: beside the executable (a build, or a player
// unpacked into a folder of its own), or where it is installed relative to
// it (VESK_MODULE_FROM_BINDIR, such as ../lib/x86_64-linux-gnu/vesk). A test
// build also knows its build folder, for the copies its tests run.
std::vector<std::string> ModuleCandidates() {
    const std::string dir = vesk::ExecutableDirectory();
    std::vector<std::string> candidates;
    if (!dir.empty()) {
        candidates.push_back(dir + "/" VESK_MODULE_NAME);
        candidates.push_back(dir + "/" VESK_MODULE_FROM_BINDIR "/" VESK_MODULE_NAME);
    }
#ifdef VESK_BUILD_MODULE_DIR
    candidates.push_back(VESK_BUILD_MODULE_DIR "/" VESK_MODULE_NAME);
#endif
    return candidates;
}

int RunPlayer(int argc, char** argv, const vesk::CommandLine& line, bool askRunning) {
    std::string why;
    for (const std::string& path : ModuleCandidates()) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = ::dlerror();
            break;
        }
        auto run = reinterpret_cast<VeskPlayerMainFunction>(::dlsym(module, VESK_PLAYER_MAIN_NAME));
        if (!run) {
            why = path + ": no " VESK_PLAYER_MAIN_NAME;
            break;
        }
        std::vector<const char*> files;
        for (const std::string& file : line.files) files.push_back(file.c_str());
        // The module stays loaded to the end: Qt's and GStreamer's exit
        // handlers run from it.
        return run(&argc, argv, files.data(), files.size(), askRunning ? 1 : 0);
    }
    if (why.empty()) why = "no " VESK_MODULE_NAME " beside " + vesk::ExecutableDirectory();
    std::fprintf(stderr, "vesk: cannot load the player: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before any window or bus: --help works on a console without either.
    const vesk::CommandLine line =
        vesk::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), CurrentDirectory());
    switch (line.action) {
        case vesk::CommandLine::Action::kHelp:
            std::fputs(vesk::HelpText().c_str(), stdout);
            return 0;
        case vesk::CommandLine::Action::kVersion:
            std::printf("vesk %s\n", VESK_VERSION);
            return 0;
        case vesk::CommandLine::Action::kUsageError:
            for (const std::string& problem : line.problems)
                std::fprintf(stderr, "%s\n", problem.c_str());
            std::fprintf(stderr, "%s\n", vesk::kUsage);
            return 2;
        case vesk::CommandLine::Action::kPlayerCommand:
            return vesk::TellRunningPlayer(line.method);
        case vesk::CommandLine::Action::kRun:
            break;
    }
    for (const std::string& problem : line.problems) std::fprintf(stderr, "%s\n", problem.c_str());

    // A player already runs in this session: it takes the files, and this
    // launch ends without loading Qt, a display connection or GStreamer.
    const vesk::HandOverResult early = vesk::HandOverToRunningPlayer(line.files);
    if (early == vesk::HandOverResult::kHandedOver) return 0;
    // One that held the name and did not answer is not asked a second time.
    return RunPlayer(argc, argv, line, early != vesk::HandOverResult::kNoAnswer);
}
