#pragma once

#include <cstdint>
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

// Where the engine's own pipeline stands with the loaded file. A stopped file is
// one of several: prerolled at a place, held at its end, rewound after its end (it
// starts over at Play), or on a pipeline a failure tore down (it prerolls again at
// Play or a seek).
enum class Stream {
    kNothingOpen,
    kStopped,  // prerolled at a place: loaded, stopped, or seeked while stopped
    kPaused,
    kPlaying,
    kEnded,          // played to its end and held there: the position reads the length
    kRewound,        // stopped after its end: the position reads 0
    kFailed,         // ended by a failure (or a next file that never started): down
    kFailedStopped,  // ... and stopped: the position reads 0
};

enum class StreamEvent {
    kLoaded,    // prerolled at its start
    kUnloaded,  // nothing open, or the file could not be prerolled
    kPlay,
    kPause,
    kStop,
    kSeek,        // a flushing seek: the file stands where it was sent
    kPrerolled,   // a torn-down pipeline prepared again at the start
    kEnded,       // the stream's end
    kFailed,      // an error while it played, or a next file that never started
    kHandedOver,  // the next file plays on from the loaded one's end
};

std::optional<Phase> After(Phase from, PhaseEvent event);
std::optional<NextPhase> After(NextPhase from, NextEvent event);
std::optional<Stream> After(Stream from, StreamEvent event);

// The position of a file held at its end reads its length; one that is rewound or
// on a torn-down pipeline reads 0.
inline bool AtEnd(Stream s) { return s == Stream::kEnded || s == Stream::kFailed; }
inline bool PipelineDown(Stream s) { return s == Stream::kFailed || s == Stream::kFailedStopped; }

enum class State : std::uint8_t;  // the codes the windows read (EngineProtocol.h)

int StateCode(Phase phase);
State StateOf(Stream stream);
const char* Name(Phase phase);
const char* Name(NextPhase phase);
const char* Name(Stream stream);

}  // namespace vesk::engine
