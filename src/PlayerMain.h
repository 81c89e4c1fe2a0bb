#pragma once

/* The entry of the player module, which the vesk launcher loads when no
 * running player took its files: everything of Qt, the display and
 * GStreamer lives behind it. It is plain C, and the module's only exported
 * symbol: no C++ type crosses it, so the launcher and the module need agree
 * on nothing but this declaration. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player's run: the application, the real services, the player window
 * loaded with `files` (`fileCount` absolute paths, bytes as the file system
 * has them, to add and play in this order), the event loop. `askRunning`:
 * whether a player that took the bus name meanwhile is to be handed the
 * files (0 when one held it and did not answer the launcher). Returns the
 * exit status. */
typedef int (*VeskPlayerMainFunction)(int* argc, char** argv, const char* const* files,
                                      size_t fileCount, int askRunning);
int VeskPlayerMain(int* argc, char** argv, const char* const* files, size_t fileCount,
                   int askRunning);

#ifdef __cplusplus
}
#endif

/* The name the launcher looks the entry up by. */
#define VESK_PLAYER_MAIN_NAME "VeskPlayerMain"
