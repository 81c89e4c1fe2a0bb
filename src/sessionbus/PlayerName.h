#pragma once

// The name a running player holds on the session bus, and the object a later
// launch calls on it (Open with the paths' bytes, or Activate), shared by the
// player's side (SingleInstance, through Qt) and the launcher's early
// hand-over (HandOver, through libdbus).

namespace vesk::playername {

constexpr const char* kName = "org.vesk.Vesk";
constexpr const char* kPath = "/org/vesk/Vesk";
constexpr const char* kInterface = "org.vesk.Vesk";

// The player's media interface (MPRIS), which media keys drive and a launch
// given a command such as --next calls.
constexpr const char* kMediaName = "org.mpris.MediaPlayer2.vesk";
constexpr const char* kMediaPath = "/org/mpris/MediaPlayer2";
constexpr const char* kMediaPlayerInterface = "org.mpris.MediaPlayer2.Player";

// How long a launch waits for the running player to take its files. The
// player answers from its event loop at once; one that takes this long is
// stuck, and the launch becomes a player of its own.
constexpr int kAnswerMs = 5000;

}  // namespace vesk::playername
