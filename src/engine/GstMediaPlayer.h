#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "EngineProtocol.h"
#include "EngineState.h"
#include "MediaPlayer.h"
#include "OpenedFile.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;
typedef struct _GstSegment GstSegment;

namespace vesk {

class StreamVolume;

// The engine's pipeline: a GStreamer playbin, audio only, driven by the engine
// process (EngineMain) for the player's control over it (EngineMediaPlayer), and
// directly by the pipeline's own tests and benchmarks.
//
// Everything runs on the thread that owns the default GLib main context (the GUI
// thread: Qt's event loop runs that context on Linux). End of stream, errors and
// duration changes arrive as bus messages through a watch on that context, so the
// state only moves on while the event loop runs.
//
// The final sink is a gst-launch style description. The product plays to the
// desktop's default sink; tests pass a WAV writer ("wavenc ! filesink location=x")
// or "fakesink sync=true". In front of it sit a capsfilter that holds the output
// format and an audiopanorama for the balance, inside the sink bin (playbin's
// audio-filter would sit before a one-second queue); playbin's own converters, in
// front of the sink bin, do the converting. On the sound server the sink holds a
// second of sound, and the volume and the balance are the stream's channel volumes
// there instead (see StreamVolume), heard within the sink's latency.
//
// Which calls throw: SetFileName when the file cannot be opened or decoded, or holds
// what would abort or stall the engine (a tag size that wraps, a long chain of ID3v2
// tags); the path is kept and nothing is open, also for a bad sink description. Play
// when nothing is open, or when a file that failed while playing cannot be opened again;
// SetPosition when GStreamer refuses the seek. Stop, Pause and SetPosition with
// nothing open do nothing; Stop, Pause, the setters of volume and balance and the
// getters never throw. Volume and balance outside their ranges are clamped.
//
// The end of stream is passed on (OnEndOfStream) as the bus message arrives, so the
// player can start the next track at once. A file that fails after it has started
// (cut short, unreadable) ends as a track ends: stopped, position at the duration,
// and the end-of-stream handler runs. The file is opened once, without
// blocking, and checked on that descriptor; GStreamer reads the same open file, so a
// FIFO, a directory or a missing file fails at once, also when it takes the path's
// place after the check. The preroll wait is bounded (1.5 s). An open on a hung
// network mount still blocks, as it would for any program.
//
// The next file (SetNextFileName) is opened, checked and counted as a load does when
// it is named; playbin queues it when it asks for what follows (about-to-finish, once
// the loaded file's data has all been read), and the sink plays on into it; the
// next-track handler runs when it is heard: when its
// stream reaches the sink, or for a sound card's sink (which holds a buffer of
// what it is sent) when its first sample is due on the pipeline's clock. Only MPEG
// audio is queued so; a file that fails the checks is left to an ordinary end. A seek, Pause or
// Stop while it is queued drops it and prepares the loaded file again (the engine would apply them
// to the queued one); it is queued again when the loaded file runs out anew.
//
// The duration of MPEG audio is counted from its frames when the file loads (about
// 2 ms for 10 MB), so it is right from the start for constant and variable bitrates,
// with or without an Xing, Info or VBRI frame; other files get GStreamer's figure.
class GstMediaPlayer {
public:
    explicit GstMediaPlayer(const std::string& sinkDescription = "autoaudiosink");
    ~GstMediaPlayer();
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    // With true, SetFileName starts playback once the file is loaded. Off until set.
    void SetStartOnLoad(bool flag);
    void SetFileName(const std::string& path);
    std::string GetFileName() const;
    void Play();
    void Pause();
    void Stop();
    engine::State GetState() const;
    // Seconds.
    double GetPosition() const;
    void SetPosition(double seconds);
    double GetDuration() const;
    // Hundredths of a decibel, clamped to MediaPlayer's ends.
    void SetVolume(int value);
    void SetBalance(int value);
    // Opened when playbin asks for what follows (about-to-finish), shortly before
    // the loaded file's data runs out; the sink plays on from one into the other.
    // The path is opened and checked at once; the file is counted when the
    // engine asks for it.
    void SetNextFileName(const std::string& path);

    // Loads a file already opened (the descriptor is the control's from here on,
    // also when the load fails); `name` is what GetFileName reports.
    void LoadOpened(int fd, const std::string& name);
    // The next file, already opened (the descriptor is the control's). It is checked
    // and counted here, on the caller's thread; a file that fails is not queued.
    void SetNextOpened(int fd, const std::string& name);
    // A next file is on its way (true), or none will come (false): the engine, when
    // it asks for the next file, waits a little for one on its way.
    void ExpectNext(bool coming);
    // Connects to the sound server now, for a sink that may play there: the stream
    // volume's connection, and a sink held ready whose connection the sinks of
    // later streams share, so that nothing needs to connect after this. False when
    // the sink plays elsewhere (nothing is done).
    bool ConnectSoundServer();
    // Runs when a connection made here to the sound server is lost.
    void OnSoundServerLost(std::function<void()> handler) { serverLost_ = std::move(handler); }

    // The loaded file has played to its end, or failed while playing (stopped, the
    // position at its length); and the next file has been heard, so that it is the
    // loaded one now, playing. Each is called from the bus watch on the main
    // context, never from inside a call here; a handler may call the pipeline.
    void OnEndOfStream(std::function<void()> handler) { endOfStream_ = std::move(handler); }
    void OnNextTrack(std::function<void()> handler) { nextTrack_ = std::move(handler); }

    // Moves of the stream its table does not hold (always 0 unless there is a fault).
    int RefusedMoves() const { return refusedMoves_; }

private:
    using Stream = engine::Stream;
    using StreamEvent = engine::StreamEvent;
    void Move(StreamEvent event);
    bool HoldsAtItsStart(int fd) const;
    void EnsurePipeline();
    void Unload();
    void CloseFile();
    void Load();
    void Preroll();
    bool FlushingSeek(std::int64_t target, bool accurate);
    void ApplyLevels();
    void MakeStreamVolume();
    static void OnElementAdded(GstElement* playbin, GstElement* bin, GstElement* element,
                               void* self);
    std::optional<std::int64_t> QueryDuration() const;
    std::optional<std::int64_t> KnownDuration() const;
    void OnMessage(GstMessage* message);
    static void OnAboutToFinish(GstElement* playbin, void* self);
    void HandOver();
    void HandOverWhenHeard();
    static int HandOverCallback(void* self);
    void CancelHandOver();
    std::optional<std::int64_t> UntilNextHeard(bool* inSink) const;
    bool ForgetNext();
    void RestoreLoaded();
    void ReleaseNext();
    void TakeBackFromSink();
    void FreeOutputRate();
    void KeepOutputRate();
    void DropNext();
    static int SampleCallback(void* self);
    static int OnSinkData(GstPad* pad, GstPadProbeInfo* info, void* self);
    unsigned Sample();
    void SampleSoon();
    void NoteDuration();
    std::optional<unsigned> PlayingGroup() const;
    // Keeps the streaming thread from queueing a next file while a command runs.
    struct HoldNext {
        explicit HoldNext(GstMediaPlayer& player);
        ~HoldNext();
        HoldNext(const HoldNext&) = delete;
        HoldNext& operator=(const HoldNext&) = delete;
        GstMediaPlayer& player_;
        bool armed = false;
    };
    static int BusCallback(GstBus* bus, GstMessage* message, void* self);

    std::string sinkDescription_;
    std::function<void()> endOfStream_;
    std::function<void()> nextTrack_;
    GstElement* playbin_ = nullptr;
    GstElement* panorama_ = nullptr;  // owned by playbin_'s sink bin
    GstElement* format_ = nullptr;    // the capsfilter that holds the output rate
    bool ownOutputRate_ = false;      // ... the loaded file's own (not one handed over to)
    // The loaded file as it was when loaded: rewritten in place since, the same
    // descriptor shows another size or time.
    std::optional<FileStamp> loadedStamp_;

    std::string path_;
    // The loaded file, opened and checked once; the engine reads it by this
    // descriptor's name, so no later change of the path reaches it.
    int fd_ = -1;
    engine::Stream stream_ = engine::Stream::kNothingOpen;
    int refusedMoves_ = 0;
    bool startOnLoad_ = false;
    int volume_ = 0;
    int balance_ = 0;
    // On the sound server the volume and the balance are the stream's channel
    // volumes there; set from a streaming thread once the sink is known to be the
    // server's (and back to false when the connection is lost).
    std::unique_ptr<StreamVolume> streamVolume_;
    GstElement* keeper_ = nullptr;  // a sound server sink held ready (see ConnectSoundServer)
    std::function<void()> serverLost_;
    std::atomic<bool> onServer_{false};

    // What follows: the next file, opened, checked and counted on the thread that
    // drives the control, and queued (armed) by playbin's streaming thread when the
    // loaded one runs out. Nothing under the lock touches a file.
    mutable std::mutex nextLock_;
    int nextHeld_ = 0;  // commands under way
    int nextFd_ = -1;
    std::string nextPath_;
    std::optional<std::int64_t> nextDuration_;
    bool nextArmed_ = false;     // playbin reads it already; not yet heard
    bool nextPending_ = false;   // one is on its way
    bool nextUnwanted_ = false;  // armed, but no longer the next file: never heard
    // The stream group last started at the sink bin, and one whose data is dropped.
    std::optional<unsigned> sinkGroup_;
    // The loaded file's name, and that of the file whose stream the sink bin gets
    // now and whether that stream has told its title (else the file names it).
    std::string loadedName_;
    std::string streamName_;
    bool streamTitled_ = false;
    std::optional<unsigned> droppedGroup_;
    // A sound card's sink holds a buffer of what it has been sent: the next file's
    // stream reaches it that long before it is heard. The running time of the next
    // file's first sample, from its first buffer into the sink bin.
    std::atomic<bool> bufferedSink_{false};
    // The sink on the sound server gets its sound in batches (see SinkInBatches).
    std::atomic<bool> batched_{false};
    bool awaitingNextStart_ = false;
    GstSegment* nextSegment_ = nullptr;  // its segment, once it has come
    std::optional<std::int64_t> nextHeardAt_;
    std::condition_variable nextChanged_;
    // The hand-over is told once the next file is heard (a timer on the main context).
    unsigned handOverTimer_ = 0;
    int handOverTries_ = 0;
    // The stream group the engine plays: the loaded file's, then each next one's.
    std::optional<unsigned> streamGroup_;

    // A flushing seek is under way; until the pipeline has prerolled at the new
    // place the position reads as the target.
    std::optional<std::int64_t> seekTarget_;
    // False from a hand-over until the engine answers a position inside the new
    // track: until then it may still answer the last one's.
    bool positionSettled_ = true;
    // The position last answered (in nanoseconds), which stands for a moment.
    mutable std::int64_t lastPosition_ = 0;
    // A timer on the main context that notes what the getters only read (see Sample).
    static constexpr unsigned kSamplePeriodMs = 250;
    static constexpr unsigned kLongestSampleGapMs = 5000;
    unsigned sampler_ = 0;
    // The length of an MPEG audio file from its frames. GStreamer knows it only
    // from an Xing/Info/VBRI frame and otherwise guesses from the first frame's
    // bitrate, so this one counts when there is one.
    // It grows to the position when the engine plays on past it.
    std::optional<std::int64_t> countedDuration_;
    // GStreamer's last figure, for files that are not MPEG audio, kept because
    // queries fail while a seek flushes.
    std::optional<std::int64_t> lastDuration_;
};

}  // namespace vesk
