#pragma once

#include <optional>

// The states of the media player control that drives the engine process, and the
// moves allowed between them. Plain data: the control looks every move up here,
// and a move not in the tables is a fault it refuses (and a test catches).
namespace vesk::engine {

// Where playback of the loaded file stands. The state codes the windows read follow
// from it (NothingOpen 6, Stopped 0, Paused 1, Playing 2).
enum class Phase { kNothingOpen, kStopped, kPaused, kPlaying };

enum class PhaseEvent {
    kLoaded,      // a file loaded: stopped at its start
    kLoadFailed,  // it could not be opened or decoded
    kPlay,
    kPause,
    kStop,
    kSeek,
    kEnded,       // played to its end, or failed while playing
    kHandedOver,  // the next file plays on from the last one's end
    kEngineLost,  // the engine died or stopped answering
};

// The file that follows the loaded one.
enum class NextPhase {
    kNone,
    kPreparing,  // being tried in a second engine process
    kReady,      // found playable and given to the engine, which queues it in time
};

enum class NextEvent {
    kNamed,     // the window names a next file
    kCleared,   // ... or none
    kPlayable,  // the trial found it playable and the engine took it
    kRefused,   // the trial found it unplayable (or could not be made)
    kHeard,     // the engine plays it now: it is the loaded file
    kReset,     // a load, an end or a lost engine: what followed is gone
};

std::optional<Phase> After(Phase from, PhaseEvent event);
std::optional<NextPhase> After(NextPhase from, NextEvent event);

int StateCode(Phase phase);
const char* Name(Phase phase);
const char* Name(NextPhase phase);

}  // namespace vesk::engine
