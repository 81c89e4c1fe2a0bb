/*
 * Folds waiting calls into one CallPlan by playing them through on local copies of the status,
 * selection and entry count, so the window is not touched here. RunQueued has Carry apply the
 * plan, and after a call that warns it plans the rest from a fresh Stand.
 */
#include "MprisCalls.h"

namespace vesk {

CallPlan PlanCalls(const PlayerStand& stand, const std::vector<QueuedCall>& calls,
                   std::size_t from) {
    CallPlan plan;
    PlayerStand::Status status = stand.status;
    int selected = stand.selected;
    int entries = stand.entries;
    // Stays set once a stop has come, while stopSinceLoad is cleared by each load: Stop then Play
    // gives stopFirst alone.
    bool stopSinceStart = false;
    bool stopSinceLoad = false;

    auto stop = [&] {
        status = PlayerStand::kStopped;
        stopSinceStart = stopSinceLoad = true;
        // Seeks queued before a stop or a load refer to a position that is gone.
        plan.seeks.clear();
    };
    // The window's play command; false where it would warn that nothing is
    // selected.
    auto play = [&] {
        if (selected == -1) return false;
        if (status == PlayerStand::kPaused) {
            status = PlayerStand::kPlaying;  // resumes the paused track, whatever is selected
            return true;
        }
        // A later load replaces this one: playing entry 1 of 5, three Next calls load just entry
        // 4.
        plan.load = selected;
        plan.stopFirst = stopSinceStart;
        stopSinceLoad = false;
        plan.seeks.clear();
        status = PlayerStand::kPlaying;
        return true;
    };

    std::size_t i = from;
    for (; i < calls.size(); ++i) {
        const QueuedCall& call = calls[i];
        bool played = true;
        switch (call.kind) {
            case QueuedCall::kPlay:
                if (status != PlayerStand::kPlaying) played = play();
                break;
            case QueuedCall::kPause:
                if (status == PlayerStand::kPlaying) status = PlayerStand::kPaused;
                break;
            case QueuedCall::kPlayPause:
                if (status == PlayerStand::kStopped)
                    played = play();
                else
                    status = status == PlayerStand::kPlaying ? PlayerStand::kPaused
                                                             : PlayerStand::kPlaying;
                break;
            case QueuedCall::kStop:
                stop();
                break;
            case QueuedCall::kNext:
                if (entries > 0) selected = selected >= entries - 1 ? 0 : selected + 1;
                played = play();
                break;
            case QueuedCall::kPrevious:
                // Wraps to the last entry from the first or from no selection; an empty list gives
                // -1, which play() refuses.
                selected = selected > 0 ? selected - 1 : entries - 1;
                played = play();
                break;
            case QueuedCall::kOpen:
                plan.added.push_back(call.path);
                // The old count is the new entry's index: with 3 entries, 3.
                selected = entries++;
                played = play();
                break;
            case QueuedCall::kSeek:
            case QueuedCall::kSetPosition:
                plan.seeks.push_back(call);
                break;
        }
        if (played) continue;
        // The play command with nothing selected warns and stops. Once the
        // user has been told, the calls that came meanwhile only stop.
        if (!call.duringWarning) {
            plan.warns = true;
            break;
        }
        if (status != PlayerStand::kStopped) stop();
    }
    // After a warning this is the index of the warning call itself, which RunQueued runs and then
    // steps over.
    plan.end = i;
    plan.status = status;
    plan.selected = selected;
    plan.stopLast = stopSinceLoad;
    // Paused, then Play and Next: the pause must be left first, or the window's play command would
    // resume the old track instead of loading.
    plan.resumeFirst = plan.load && !plan.stopFirst && stand.status == PlayerStand::kPaused;
    return plan;
}

}  // namespace vesk
