/*
 * Checks the quick count of sound outputs against real unix sockets and empty device files in
 * temporary folders, so the machine's own sound setup plays no part. One listening socket and one
 * bound but silent socket serve the whole table. Each row picks which paths go into a SoundPlaces,
 * and the count that comes back must match the row's number.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "SoundOutputs.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using test::TempDir;

// A unix socket bound at path; listening, or left as a dead server leaves
// its socket file behind.
class Socket {
public:
    Socket(const std::string& path, bool listens) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is never written, so the path stays
        // terminated; a longer one would be cut and bound under another name.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listens) {
            EXPECT_EQ(::listen(fd_, 4), 0);
        }
    }
    ~Socket() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

private:
    int fd_;
};

TEST(QuickSoundOutputCount, ASoundServerThatAnswersAndEachPlaybackDevice) {
    TempDir dir;
    ::mkdir(dir.Path("pulse").c_str(), 0700);
    // The row that gives only dir as its runtime folder expects 1, so the server must be found at
    // pulse/native beneath it.
    const std::string live = dir.Path("pulse/native");
    const std::string dead = dir.Path("dead.sock");
    Socket server(live, true);
    Socket gone(dead, false);
    const std::string none = dir.Path("nothing-here");
    const std::string noCards = dir.Path("no-snd");

    struct Row {
        const char* name;
        std::string pulseServer, runtimeDir, systemServer;
        std::vector<std::string> devices;
        int expected;
    };
    // Server and cards add up: the last row has one live socket and one name ending in p, giving
    // 2.
    const Row rows[] = {
        {"the session's server", "", dir.path(), none, {}, 1},
        {"no runtime folder", "", "", none, {}, 0},
        {"the server for every user", "", "", live, {}, 1},
        {"named as unix:", "unix:" + live, "", none, {}, 1},
        {"named as a path", live, "", none, {}, 1},
        {"named for a machine", "{0123abcd}unix:" + live, "", none, {}, 1},
        {"the second of two named", "unix:" + none + " unix:" + live, "", none, {}, 1},
        {"a named one overrides the session's", "unix:" + dead, dir.path(), none, {}, 0},
        {"a socket nobody listens on", "unix:" + dead, "", none, {}, 0},
        {"a network address is not reached", "tcp:localhost:4713", "", none, {}, 0},
        {"playback devices, not capture or control",
         "",
         "",
         none,
         {"pcmC0D0p", "pcmC0D0c", "pcmC1D3p", "controlC0", "seq", "timer"},
         2},
        {"a server and a card", "", dir.path(), none, {"pcmC0D0p"}, 2},
    };
    for (const Row& row : rows) {
        TempDir cards;
        for (const std::string& device : row.devices) cards.Write(device, "");
        SoundPlaces places;
        places.pulseServer = row.pulseServer;
        places.runtimeDir = row.runtimeDir;
        places.systemServer = row.systemServer;
        // A row without devices names a folder that was never created, so a missing folder must
        // count as zero.
        places.alsaDevices = row.devices.empty() ? noCards : cards.path();
        EXPECT_EQ(QuickSoundOutputCount(places), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace vesk
