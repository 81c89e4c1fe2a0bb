#include "SoundOutputs.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vesk {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether something listens on the unix socket at path. A full backlog means
// a busy server, which is there all the same.
bool Listening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool listening =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN;
    ::close(fd);
    return listening;
}

// The unix socket of one entry of a server list: "unix:/path" or "/path",
// after an optional "{machine id}" the entry is meant for. Empty for any
// other kind of address.
std::string SocketPath(std::string entry) {
    if (!entry.empty() && entry.front() == '{') {
        const std::size_t close = entry.find('}');
        entry = close == std::string::npos ? std::string() : entry.substr(close + 1);
    }
    if (entry.rfind("unix:", 0) == 0) entry.erase(0, 5);
    return !entry.empty() && entry.front() == '/' ? entry : std::string();
}

bool SoundServerListening(const SoundPlaces& places) {
    if (!places.pulseServer.empty()) {
        // Only the servers named: a client does not look elsewhere then.
        std::istringstream entries(places.pulseServer);
        std::string entry;
        while (entries >> entry)
            if (Listening(SocketPath(entry))) return true;
        return false;
    }
    return (!places.runtimeDir.empty() && Listening(places.runtimeDir + "/pulse/native")) ||
           Listening(places.systemServer);
}

// Playback devices are named pcmC<card>D<device>p; capture ones end in c.
int PlaybackDevices(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') ++count;
    }
    ::closedir(dir);
    return count;
}

}  // namespace

SoundPlaces SoundPlacesFromEnvironment() {
    SoundPlaces places;
    places.pulseServer = Environment("PULSE_SERVER");
    places.runtimeDir = Environment("XDG_RUNTIME_DIR");
    return places;
}

int QuickSoundOutputCount(const SoundPlaces& places) {
    return (SoundServerListening(places) ? 1 : 0) + PlaybackDevices(places.alsaDevices);
}

}  // namespace vesk
