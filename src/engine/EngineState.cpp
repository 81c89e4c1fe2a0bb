#include "EngineState.h"

#include <array>

#include "EngineProtocol.h"
#include "MediaPlayer.h"

namespace vesk::engine {
namespace {

template <typename Where, typename Event>
struct Move {
    Where from;
    Event event;
    Where to;
};

using P = Phase;
using PE = PhaseEvent;
// Every move of the playback phase. A load and a lost engine are allowed from
// anywhere and are handled before the table; Pause only pauses what plays, and
// Play, Stop and a seek need something open.
constexpr std::array<Move<P, PE>, 13> kPhaseMoves{{
    {P::kStopped, PE::kPlay, P::kPlaying},
    {P::kPaused, PE::kPlay, P::kPlaying},
    {P::kPlaying, PE::kPlay, P::kPlaying},
    {P::kPlaying, PE::kPause, P::kPaused},
    {P::kStopped, PE::kStop, P::kStopped},
    {P::kPaused, PE::kStop, P::kStopped},
    {P::kPlaying, PE::kStop, P::kStopped},
    {P::kStopped, PE::kSeek, P::kStopped},
    {P::kPaused, PE::kSeek, P::kPaused},
    {P::kPlaying, PE::kSeek, P::kPlaying},
    // A file that goes bad while paused ends as well.
    {P::kPlaying, PE::kEnded, P::kStopped},
    {P::kPaused, PE::kEnded, P::kStopped},
    {P::kPlaying, PE::kHandedOver, P::kPlaying},
}};

using N = NextPhase;
using NE = NextEvent;
// Every move of the next file. A reset is allowed from anywhere.
constexpr std::array<Move<N, NE>, 9> kNextMoves{{
    {N::kNone, NE::kNamed, N::kPreparing},
    {N::kPreparing, NE::kNamed, N::kPreparing},
    {N::kReady, NE::kNamed, N::kPreparing},
    {N::kNone, NE::kCleared, N::kNone},
    {N::kPreparing, NE::kCleared, N::kNone},
    {N::kReady, NE::kCleared, N::kNone},
    {N::kPreparing, NE::kPlayable, N::kReady},
    {N::kPreparing, NE::kRefused, N::kNone},
    {N::kReady, NE::kHeard, N::kNone},
}};

using S = Stream;
using SE = StreamEvent;
// Every move of the pipeline's stream. A load and an unload are allowed from
// anywhere and are handled before the table. What ended starts over at Play, and
// a Stop keeps whether it ended and whether the pipeline is down.
constexpr std::array<Move<S, SE>, 37> kStreamMoves{{
    {S::kStopped, SE::kPlay, S::kPlaying},
    {S::kPaused, SE::kPlay, S::kPlaying},
    {S::kPlaying, SE::kPlay, S::kPlaying},
    {S::kEnded, SE::kPlay, S::kPlaying},
    {S::kRewound, SE::kPlay, S::kPlaying},
    {S::kPlaying, SE::kPause, S::kPaused},
    {S::kStopped, SE::kStop, S::kStopped},
    {S::kPaused, SE::kStop, S::kStopped},
    {S::kPlaying, SE::kStop, S::kStopped},
    {S::kEnded, SE::kStop, S::kRewound},
    {S::kRewound, SE::kStop, S::kRewound},
    {S::kFailed, SE::kStop, S::kFailedStopped},
    {S::kFailedStopped, SE::kStop, S::kFailedStopped},
    {S::kStopped, SE::kSeek, S::kStopped},
    {S::kPaused, SE::kSeek, S::kPaused},
    {S::kPlaying, SE::kSeek, S::kPlaying},
    {S::kEnded, SE::kSeek, S::kStopped},
    {S::kRewound, SE::kSeek, S::kStopped},
    // Prepared again, a failed file is where it stood: at its end, or rewound.
    {S::kFailed, SE::kPrerolled, S::kEnded},
    {S::kFailedStopped, SE::kPrerolled, S::kStopped},
    {S::kStopped, SE::kEnded, S::kEnded},
    {S::kPaused, SE::kEnded, S::kEnded},
    {S::kPlaying, SE::kEnded, S::kEnded},
    {S::kEnded, SE::kEnded, S::kEnded},
    {S::kRewound, SE::kEnded, S::kEnded},
    {S::kStopped, SE::kFailed, S::kFailed},
    {S::kPaused, SE::kFailed, S::kFailed},
    {S::kPlaying, SE::kFailed, S::kFailed},
    {S::kEnded, SE::kFailed, S::kFailed},
    {S::kRewound, SE::kFailed, S::kFailed},
    {S::kPlaying, SE::kHandedOver, S::kPlaying},
    {S::kPaused, SE::kHandedOver, S::kPaused},
    {S::kStopped, SE::kHandedOver, S::kStopped},
    // Ended or rewound, the pipeline stays as it is until it is seeked or played.
    {S::kEnded, SE::kHandedOver, S::kEnded},
    {S::kRewound, SE::kHandedOver, S::kRewound},
    {S::kFailed, SE::kHandedOver, S::kFailed},
    {S::kFailedStopped, SE::kHandedOver, S::kFailedStopped},
}};

template <typename Where, typename Event, std::size_t Size>
std::optional<Where> Find(const std::array<Move<Where, Event>, Size>& moves, Where from,
                          Event event) {
    for (const auto& move : moves) {
        if (move.from == from && move.event == event) return move.to;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Phase> After(Phase from, PhaseEvent event) {
    switch (event) {
        case PE::kLoaded:
            return P::kStopped;
        case PE::kLoadFailed:  // also a Play or seek that finds the file gone
        case PE::kEngineLost:
            return P::kNothingOpen;
        default:
            break;
    }
    return Find(kPhaseMoves, from, event);
}

std::optional<NextPhase> After(NextPhase from, NextEvent event) {
    if (event == NE::kReset) return N::kNone;
    return Find(kNextMoves, from, event);
}

std::optional<Stream> After(Stream from, StreamEvent event) {
    switch (event) {
        case SE::kLoaded:
            return S::kStopped;
        case SE::kUnloaded:
            return S::kNothingOpen;
        default:
            break;
    }
    return Find(kStreamMoves, from, event);
}

State StateOf(Stream stream) {
    switch (stream) {
        case S::kNothingOpen:
            return State::kNothingOpen;
        case S::kPaused:
            return State::kPaused;
        case S::kPlaying:
            return State::kPlaying;
        case S::kStopped:
        case S::kEnded:
        case S::kRewound:
        case S::kFailed:
        case S::kFailedStopped:
            return State::kStopped;
    }
    return State::kNothingOpen;
}

const char* Name(Stream stream) {
    switch (stream) {
        case S::kNothingOpen:
            return "nothing open";
        case S::kStopped:
            return "stopped";
        case S::kPaused:
            return "paused";
        case S::kPlaying:
            return "playing";
        case S::kEnded:
            return "at its end";
        case S::kRewound:
            return "rewound after its end";
        case S::kFailed:
            return "failed";
        case S::kFailedStopped:
            return "failed and stopped";
    }
    return "?";
}

int StateCode(Phase phase) {
    switch (phase) {
        case P::kNothingOpen:
            return MediaPlayer::kNothingOpen;
        case P::kStopped:
            return MediaPlayer::kStopped;
        case P::kPaused:
            return MediaPlayer::kPaused;
        case P::kPlaying:
            return MediaPlayer::kPlaying;
    }
    return MediaPlayer::kNothingOpen;
}

const char* Name(Phase phase) {
    switch (phase) {
        case P::kNothingOpen:
            return "nothing open";
        case P::kStopped:
            return "stopped";
        case P::kPaused:
            return "paused";
        case P::kPlaying:
            return "playing";
    }
    return "?";
}

const char* Name(NextPhase phase) {
    switch (phase) {
        case N::kNone:
            return "none";
        case N::kPreparing:
            return "being prepared";
        case N::kReady:
            return "ready";
    }
    return "?";
}

}  // namespace vesk::engine
