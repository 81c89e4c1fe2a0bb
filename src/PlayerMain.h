#pragma once

// The entry of the player module, which the vesk launcher loads when no
// running player took its files: everything of Qt, the display and
// GStreamer lives behind it.

#include "CommandLine.h"

extern "C" {

// The player's run: the application, the real services, the player window
// loaded with the command line's files, the event loop. `askRunning`: whether
// a player that took the bus name meanwhile is to be handed the files (false
// when one held it and did not answer the launcher). Returns the exit status.
using VeskPlayerMainFunction = int (*)(int* argc, char** argv, const vesk::CommandLine* line,
                                       bool askRunning);
int VeskPlayerMain(int* argc, char** argv, const vesk::CommandLine* line, bool askRunning);
}

// The name the launcher looks the entry up by.
inline constexpr const char* kVeskPlayerMainName = "VeskPlayerMain";
