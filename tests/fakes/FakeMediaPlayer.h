#pragma once

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MediaPlayer.h"

namespace vesk {

// A media player control for window tests: records every call that acts (reads
// are not recorded) in order as a
// short text ("SetFileName(/a.mp3)", "Play", "SetVolume(-4000)"), answers with
// what the test scripted, and throws MediaPlayerError from any call named in
// failing. It keeps the simple state model the real control has, so a test
// that scripts nothing still sees Play -> 2, Pause -> 1, Stop -> 0.
class FakeMediaPlayer : public MediaPlayer {
public:
    std::vector<std::string> calls;
    std::set<std::string> failing;  // operation names, e.g. "Play", "GetDuration"

    int state = kNothingOpen;
    double position = 0;
    double duration = 0;
    std::string fileName;
    // Durations handed out by successive loads, front first; when empty,
    // `duration` stays as it is.
    std::deque<double> durationsOnLoad;
    // Files the control cannot open: loading one throws and leaves nothing open,
    // as the real control does with garbage or a file that is gone.
    std::set<std::string> unplayable;

    // The file named next (SetNextFileName), not recorded among the calls.
    std::string nextFileName;

    // The loaded file plays to its end: what the real control does when the
    // stream ends (state 0, the position at the length, the handler called).
    void EndStream() {
        state = kStopped;
        position = duration;
        EndOfStream();
    }
    // The control goes on into the file named next without a gap: it holds that
    // one, playing from its start, and the next-track handler runs.
    void HandOver() {
        fileName = std::exchange(nextFileName, {});
        state = kPlaying;
        position = 0;
        if (!durationsOnLoad.empty()) {
            duration = durationsOnLoad.front();
            durationsOnLoad.pop_front();
        }
        NextTrackPlays();
    }

    void SetStartOnLoad(bool flag) override { record("SetStartOnLoad", flag ? "true" : "false"); }
    void SetFileName(const std::string& path) override {
        record("SetFileName", path);
        fileName = path;
        if (unplayable.count(path)) {
            state = kNothingOpen;
            throw MediaPlayerError("cannot play " + path);
        }
        state = kStopped;
        position = 0;
        if (!durationsOnLoad.empty()) {
            duration = durationsOnLoad.front();
            durationsOnLoad.pop_front();
        }
    }
    std::string GetFileName() const override {
        check("GetFileName");
        return fileName;
    }
    void Play() override {
        record("Play");
        if (state != kNothingOpen) state = kPlaying;
    }
    void Pause() override {
        record("Pause");
        if (state == kPlaying) state = kPaused;
    }
    void Stop() override {
        record("Stop");
        if (state != kNothingOpen) state = kStopped;
        position = 0;
    }
    int GetState() const override {
        check("GetState");
        return state;
    }
    double GetPosition() const override {
        check("GetPosition");
        return position;
    }
    void SetPosition(double seconds) override {
        record("SetPosition", number(seconds));
        position = seconds;
    }
    double GetDuration() const override {
        check("GetDuration");
        return duration;
    }
    void SetVolume(int value) override { record("SetVolume", std::to_string(value)); }
    void SetBalance(int value) override { record("SetBalance", std::to_string(value)); }
    void SetNextFileName(const std::string& path) override { nextFileName = path; }

private:
    static std::string number(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    void check(const std::string& op) const {
        if (failing.count(op)) throw MediaPlayerError(op + " failed");
    }
    void record(const std::string& op, const std::string& arg = {}) {
        calls.push_back(arg.empty() && op != "SetFileName" ? op : op + "(" + arg + ")");
        check(op);
    }
};

}  // namespace vesk
