#include "EngineState.h"

#include <array>

#include "MediaPlayer.h"

namespace vesk::engine {
namespace {

template <typename State, typename Event>
struct Move {
    State from;
    Event event;
    State to;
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

template <typename State, typename Event, std::size_t Size>
std::optional<State> Find(const std::array<Move<State, Event>, Size>& moves, State from,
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
