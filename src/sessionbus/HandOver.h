#pragma once

#include <string>
#include <vector>

namespace vesk {

// What a launch found when it offered its files to a running player.
enum class HandOverResult {
    kHandedOver,  // the running player took them (none: it brought its window back)
    kNoPlayer,    // no session bus, or no player holds the name on it
    kNoAnswer,    // a holder of the name did not take them in time
};

// Offers the files to the player that holds org.vesk.Vesk on the session
// bus, with exactly the call SingleInstance::HandOver makes (Open with the
// paths' bytes, or Activate without files). It talks to the bus through
// libdbus, not Qt: a launch that hands over ends before anything of Qt's
// GUI, a display or GStreamer has started, and costs about one bus round
// trip. The bus is the one SessionBusIfAny() would find.
HandOverResult HandOverToRunningPlayer(const std::vector<std::string>& files);

// Calls a method of the running player's media interface (MPRIS's Player:
// "PlayPause", "Stop", "Previous", "Next"), as media keys do, through libdbus
// for the same reasons. kHandedOver: the player took the command.
HandOverResult SendToRunningPlayer(const char* method);

// SendToRunningPlayer for the command line: the exit status, 0 when the player
// took the command; otherwise why not is said on standard error. No player is
// started: there is nothing to pause, stop or skip in one that just started,
// and a script or a key bound to --stop must not start the music.
int TellRunningPlayer(const char* method);

}  // namespace vesk
