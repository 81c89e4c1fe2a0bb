#pragma once

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vesk {

// A failed call on the media player control. The play command absorbs these;
// everywhere else they are programming errors.
class MediaPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The media player control the player window drives. Paths are bytes as the
// file system has them. Times are seconds. Every call may throw MediaPlayerError.
class MediaPlayer {
public:
    // State codes as the callers test them.
    static constexpr int kStopped = 0;  // loaded and not started, stopped, or played to its end
    static constexpr int kPaused = 1;   // paused by Pause()
    static constexpr int kPlaying = 2;
    static constexpr int kNothingOpen = 6;  // no file, or it could not be opened or decoded

    // The ends of the volume and the balance, hundredths of a decibel.
    static constexpr int kVolumeQuietest = -4000;
    static constexpr int kVolumeFull = 0;
    static constexpr int kBalanceLeftOnly = -4000;
    static constexpr int kBalanceCentre = 0;
    static constexpr int kBalanceRightOnly = 4000;

    virtual ~MediaPlayer() = default;

    virtual void SetStartOnLoad(bool flag) = 0;
    virtual void SetFileName(const std::string& path) = 0;
    // Loads as SetFileName does and runs `then` once the load is answered: here at
    // once, after SetFileName; a control over another process when its reply comes,
    // from its own event dispatch, so that the caller never waits for it. A load
    // that fails shows in the state (6) when `then` runs; a control may drop `then`
    // when another load replaces this one first.
    virtual void LoadThen(const std::string& path, std::function<void()> then) {
        try {
            SetFileName(path);
        } catch (const std::exception&) {
        }
        then();
    }
    virtual std::string GetFileName() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual int GetState() const = 0;
    virtual double GetPosition() const = 0;
    virtual void SetPosition(double seconds) = 0;
    virtual double GetDuration() const = 0;
    // Hundredths of a decibel, between the ends above.
    virtual void SetVolume(int value) = 0;
    virtual void SetBalance(int value) = 0;

    // The file the player would start next when the loaded one ends (empty: none).
    // A control may open it ahead and go on into it without a gap: then the
    // next-track handler runs instead of the end-of-stream handler, once the next
    // file is heard. A seek, Pause or Stop before that moment acts on the loaded
    // file. Loading a file, and going on into the next, clear the hint.
    virtual void SetNextFileName(const std::string&) {}

    // The next file now plays: the control went on into the file last named by
    // SetNextFileName without a gap, and holds it, playing from its start
    // (GetFileName names it). Called as the end-of-stream handler is, from the
    // control's own event dispatch; the handler may call the control again.
    void OnNextTrack(std::function<void()> handler) { nextTrack_ = std::move(handler); }

    // The control's end of stream: the loaded file has played to its real end
    // (or failed while playing, which ends it as well), and the state is 0. Called
    // once per end, on the thread that drives the control, from its own event
    // dispatch (never from inside a call on the control). Stop, a seek and a new
    // load call nothing. The handler may call the control again.
    void OnEndOfStream(std::function<void()> handler) { endOfStream_ = std::move(handler); }

protected:
    // A copy of the handler runs: it may replace itself while it runs.
    void EndOfStream() const {
        if (const auto handler = endOfStream_) handler();
    }
    void NextTrackPlays() const {
        if (const auto handler = nextTrack_) handler();
    }

private:
    std::function<void()> endOfStream_;
    std::function<void()> nextTrack_;
};

// The gain of a volume or of a balance's attenuation given in hundredths of a
// decibel: 10^(v/2000), so -2000 is a tenth of the amplitude and 0 is unity.
inline double GainFromHundredthsDb(double hundredthsDb) {
    return std::pow(10.0, hundredthsDb / 2000.0);
}
// Its inverse, unrounded and unclamped; a gain of 0 or less is -infinity.
inline double HundredthsDbFromGain(double gain) {
    return gain > 0 ? 2000.0 * std::log10(gain) : -INFINITY;
}

// The player's balance slider has three positions, each sending one balance:
// left only, centre, right only.
inline constexpr int kBalanceLeftPosition = 0;
inline constexpr int kBalanceCentrePosition = 1;
inline constexpr int kBalanceRightPosition = 2;

}  // namespace vesk
