#pragma once

namespace vesk {

// The number of audio output devices the desktop offers (GStreamer's device monitor,
// class "Audio/Sink"). A monitor that cannot start, as with no sound server and no
// sound card, counts as none. Blocks while the device providers answer, which is
// quick for a local sound server.
int CountAudioOutputDevices();

}  // namespace vesk
