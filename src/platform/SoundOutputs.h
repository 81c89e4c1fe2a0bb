#pragma once

#include <string>

namespace vesk {

// Where this session's sound outputs are found, as its environment names them.
struct SoundPlaces {
    std::string pulseServer;  // PULSE_SERVER: the sound servers a client must use, if set
    std::string runtimeDir;   // XDG_RUNTIME_DIR: where the session's sound server listens
    std::string systemServer = "/run/pulse/native";  // a sound server for every user
    std::string alsaDevices = "/dev/snd";            // the sound cards' device nodes
};

SoundPlaces SoundPlacesFromEnvironment();

// The sound outputs that can be seen at once, without starting a media
// library: 1 for a sound server on a local socket that takes a connection
// (PulseAudio's protocol, which PipeWire serves too), plus each sound card's
// playback device. It costs a connect to a local socket and a look at one
// folder, so it may run before the first window shows. 0 means none was seen,
// not that there is none: a server named by a network address is not
// reached here, so whoever plays the sound has the last word then.
int QuickSoundOutputCount(const SoundPlaces& places);

}  // namespace vesk
