#pragma once

#include <stdexcept>
#include <string>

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

    virtual ~MediaPlayer() = default;

    virtual void SetStartOnLoad(bool flag) = 0;
    virtual void SetFileName(const std::string& path) = 0;
    virtual std::string GetFileName() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual int GetState() const = 0;
    virtual double GetPosition() const = 0;
    virtual void SetPosition(double seconds) = 0;
    virtual double GetDuration() const = 0;
    // Hundredths of a decibel: volume -4000 (quietest) ... 0 (full); balance
    // -4000 (left only) ... 4000 (right only).
    virtual void SetVolume(int value) = 0;
    virtual void SetBalance(int value) = 0;
};

}  // namespace vesk
