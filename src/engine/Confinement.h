#pragma once

#include <string>
#include <vector>

// What the engine process gives up once GStreamer has started, so that a file that
// exploits a decoder gains nothing: no way out over the network, and no file it
// could write. Both hold for every thread the process has or starts, and for any
// program it might run; neither can be undone.
namespace vesk::engine {

enum class Confined {
    kYes,
    kUnsupported,  // this kernel (or this machine's architecture) has no such filter
    kFailed,
};

// socket() for the internet families and raw packets fails with EACCES; local
// sockets (the channel, the sound server) and netlink (device discovery) are left.
Confined ForbidNetworkSockets();

// Writes anywhere fail with EACCES (creating, writing, truncating, removing or
// renaming a file or folder), except to the sound devices (/dev/snd, /dev/shm,
// /dev/null) and to `writable`: existing files or folders, each granted beneath
// itself. Reading is left as it is. Call it before the process starts a thread:
// a thread that exists already keeps writing.
Confined ForbidFileWrites(const std::vector<std::string>& writable);

// The version of this kernel's Landlock, which ForbidFileWrites needs; 0 if none.
int LandlockVersion();

}  // namespace vesk::engine
