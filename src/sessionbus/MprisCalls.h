#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A call of the media interface waiting to run, in the order calls came.
struct QueuedCall {
    enum Kind { kPlay, kPause, kPlayPause, kStop, kNext, kPrevious, kOpen, kSeek, kSetPosition };
    Kind kind = kPlay;
    std::string path;            // kOpen: the file, in the file system's bytes
    long long microseconds = 0;  // kSeek: the offset; kSetPosition: the position
    std::string trackId;         // kSetPosition: the track it was meant for
    // It came while the warning of a play command with nothing selected was
    // up; a second warning for it would tell the user nothing new.
    bool duringWarning = false;
};

// Where the player stands when the queue runs, as far as the calls care.
struct PlayerStand {
    enum Status { kStopped, kPlaying, kPaused };
    Status status = kStopped;  // "nothing open" counts as stopped, as the calls see it
    int selected = -1;         // the playlist's selection, -1 for none
    int entries = 0;           // the playlist's length
};

// What a run of queued calls comes to when each would have run the window's
// command in turn: the entries they add, the one track that the last load
// plays, the state and selection they leave. Loads before the last one, and
// seeks before the last load or stop, are left out: nothing of them would
// last but the time they take.
struct CallPlan {
    std::vector<std::string> added;  // appended to the playlist, in order, before anything else
    // How the player gets from where it stands to the last load: through a
    // Stop when one came before it, else a paused track is first resumed, as
    // the calls would have (the play command resumes a paused track instead
    // of loading).
    bool stopFirst = false;
    bool resumeFirst = false;
    std::optional<int> load;  // the entry the play command loads and plays
    PlayerStand::Status status = PlayerStand::kStopped;  // where the calls leave the player
    bool stopLast = false;  // a Stop came after the last load (or, with none, at all)
    int selected = -1;
    std::vector<QueuedCall> seeks;  // after the last load or stop, in order
    // The calls planned end before this one. When it is short of the end, the
    // call there is a play command with nothing selected: it runs by itself,
    // for its warning, and planning goes on after it from where the player
    // then stands.
    std::size_t end = 0;
    bool warns = false;
};

// Plans calls[from ...] from the stand.
CallPlan PlanCalls(const PlayerStand& stand, const std::vector<QueuedCall>& calls,
                   std::size_t from);

}  // namespace vesk
