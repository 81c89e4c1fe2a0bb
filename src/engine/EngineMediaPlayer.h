#pragma once

#include <sys/types.h>

#include <QObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "EngineChannel.h"
#include "EngineState.h"
#include "MediaPlayer.h"
#include "OpenedFile.h"

class QSocketNotifier;
class QTimer;

namespace vesk {

// An engine process as started: its end of the channel and its process id (-1
// when it is not a process of ours, as a test's stand-in is not).
struct EngineHandle {
    int socket = -1;
    pid_t pid = -1;
};
// Starts an engine for this sink description; throws MediaPlayerError if it cannot.
using EngineLauncher = std::function<EngineHandle(const std::string& sink)>;
// The real one: the vesk-engine executable, found beside the player (or where it is
// installed, or where it was built), with the channel as its descriptor 3.
EngineHandle LaunchEngineProcess(const std::string& sink);

// One engine process and its channel, which believes nothing the engine says:
// what does not parse, a reply to no command or of the wrong kind, an event of a
// load not made yet, a second ready message, and a flood of events (more than an
// engine could mean) each end the engine as broken. Calls send a command and
// wait for its reply within a time limit; an engine that is gone, does not answer
// in time, or answers late twice in a row is ended (SIGKILL) and the call fails.
// Events met on the way are kept for the caller.
class EngineLink {
public:
    EngineLink(EngineLauncher launcher, std::string sink);
    ~EngineLink();
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    void Start();  // if none runs; throws MediaPlayerError
    bool Running() const { return handle_.socket >= 0; }
    int Socket() const { return handle_.socket; }
    pid_t Pid() const { return handle_.pid; }
    // The reply, or nothing when the engine is gone (then it has been ended).
    std::optional<engine::AnswerBody> Call(engine::CommandBody command, int timeoutMs);
    // Sends a command whose reply is read later, among the messages.
    std::optional<std::uint32_t> Post(engine::CommandBody command);
    // Reads what waits on the channel into `messages`, a bounded number at a time
    // (the notifier comes back for more); false when the engine is gone (then it
    // has been ended).
    bool Drain();
    void End();
    // When a command sent at `sentAt` (steady milliseconds) must have been answered:
    // its own limit from then, or from the moment a fresh engine said it is ready,
    // and the start-up limit while it has not.
    std::int64_t DeadlineFor(std::int64_t sentAt, int limitMs) const;
    // The reply of a command sent at `sentAt` came now: an engine that answers near
    // its limit twice in a row is hung all the same (true: it has been ended).
    bool LateTwice(std::int64_t sentAt, int limitMs);
    // The load whose events an engine ended for a flood told of.
    std::optional<std::uint32_t> FloodOf() const { return floodOf_; }

    // Replies to posted commands and events, checked.
    std::deque<engine::Answer> messages;
    // The newest load: an event of a later one is a lie.
    std::uint32_t generation = 0;

    // A fresh engine starts GStreamer before it says it is ready; from then on
    // every call has its own limit.
    static constexpr int kStartTimeoutMs = 15000;
    // Read at most this many messages per wake-up, and end an engine that tells
    // more events a second than a playing one ever has.
    static constexpr int kMostPerWakeUp = 32;
    static constexpr int kMostEventsPerSecond = 200;

private:
    // One message into `messages`, if one waits; kClosed has ended the engine.
    engine::Received TakeOne();
    bool Believable(const engine::Answer& answer);

    EngineLauncher launcher_;
    std::string sink_;
    EngineHandle handle_;
    std::uint32_t lastId_ = 0;
    struct Asked {
        std::uint32_t id;
        engine::CommandBody command;
    };
    std::vector<Asked> outstanding_;  // sent and not yet answered
    bool ready_ = false;
    bool otherBuild_ = false;  // the engine on disk is not this build's
    std::int64_t startedAt_ = 0;
    std::int64_t readyAt_ = 0;
    int lateInARow_ = 0;
    std::int64_t eventSecond_ = 0;
    int eventsThisSecond_ = 0;
    std::optional<std::uint32_t> floodOf_;
};

// The media player control the windows drive, over an engine process.
//
// The player's process holds no GStreamer: the engine (vesk-engine) does, and
// whatever a file does to it (an abort, a hang) ends that process only. It is
// started when the control is made (while the window is built) and again whenever
// it is gone. A file is opened and checked here and handed over as its descriptor,
// so the engine opens no path. Every command waits for the engine's reply within a
// time limit; an engine that dies, stops answering or says what it cannot mean is
// ended and started again: the file it was loading counts as one that cannot be
// played (state 6, and the same file is refused at once until it changes), a file
// it was playing ends as one that failed while playing (state 6 and the
// end-of-stream handler, so auto-advance goes on), a paused file stays paused
// where it was and is loaded again at the next Play, and volume and balance carry
// over.
//
// The next file (SetNextFileName) is first tried in a second engine process, which
// prerolls it on a fakesink; only a file found playable there is given to the
// playing engine, which queues it for the gapless hand-over. A file the trial engine
// dies on is refused from then on, and the playing track never hears of it. The
// trial engine is ended once it has been idle for a few seconds (it is wanted once
// a track, and holds as much memory as the playing one).
//
// The hand-over is an event from the engine, passed on as the next-track handler;
// the file named next from there on is tried as any other.
//
// Events from the engine are read by a socket notifier and passed on from Qt's event
// loop, never from inside a call on the control. The getters never wait: they read
// the control's copy of the engine's state (see Status).
class EngineMediaPlayer : public MediaPlayer {
public:
    // A file found playable in the trial engine is handed over once that engine
    // has stayed alive for trialSettleMs after saying so (see kTrialSettleMs).
    // The engine starts at once (GStreamer's start then runs beside whatever the
    // caller does next), or, with kWhenAsked, at Start() or the first command.
    enum class EngineStart { kNow, kWhenAsked };
    explicit EngineMediaPlayer(const std::string& sinkDescription = "autoaudiosink",
                               EngineLauncher launcher = LaunchEngineProcess,
                               int trialSettleMs = kTrialSettleMs,
                               EngineStart start = EngineStart::kNow);
    ~EngineMediaPlayer() override;
    EngineMediaPlayer(const EngineMediaPlayer&) = delete;
    EngineMediaPlayer& operator=(const EngineMediaPlayer&) = delete;

    // Starts the engine without waiting for it, unless it runs already.
    void Start();

    void SetStartOnLoad(bool flag) override;
    void SetFileName(const std::string& path) override;
    // The load is posted; `then` runs from the event loop once the engine has
    // answered (or has been lost on the file, which then counts as unplayable).
    void LoadThen(const std::string& path, std::function<void()> then) override;
    std::string GetFileName() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    int GetState() const override;
    double GetPosition() const override;
    void SetPosition(double seconds) override;
    double GetDuration() const override;
    void SetVolume(int value) override;
    void SetBalance(int value) override;
    void SetNextFileName(const std::string& path) override;

    // The sound outputs the engine's GStreamer sees (0 when it cannot tell).
    int CountAudioOutputDevices();

    // For tests: where the control stands, the processes behind it, and how many
    // moves it found outside its tables (always 0 unless there is a fault).
    engine::Phase PlaybackPhase() const { return phase_; }
    engine::NextPhase NextFilePhase() const { return next_; }
    pid_t EnginePid() const { return main_.Pid(); }
    pid_t TrialEnginePid() const { return trial_.Pid(); }
    int RefusedMoves() const { return refusedMoves_; }
    // Commands sent and not yet answered.
    std::size_t Unanswered() const { return posted_.size(); }

    // Time limits, in milliseconds, counted from when the engine is ready: a load
    // prerolls (up to 1.5 s in the engine); the rest answer in well under 1 ms.
    static constexpr int kLoadTimeoutMs = 3000;
    static constexpr int kCommandTimeoutMs = 2000;
    static constexpr int kTrialTimeoutMs = 3000;
    static constexpr int kTrialIdleMs = 5000;
    // A decoder's thread may reach a file's fatal frame some time after the
    // preroll has answered: a file that kills the trial engine this soon after is
    // still the file's fault, and never reaches the playing engine.
    static constexpr int kTrialSettleMs = 250;

private:
    void Move(engine::PhaseEvent event);
    void Move(engine::NextEvent event);
    void FollowReply(const engine::AnswerBody& reply, engine::PhaseEvent expected);
    void Adopt(int told);
    void BeginLoad(const std::string& path);
    bool Send(engine::CommandBody command, int limitMs, std::function<void()> then = {},
              int loadFd = -1);
    void Answered(const engine::AnswerBody& reply);
    void Post(engine::CommandBody command, engine::PhaseEvent event, int limitMs);
    void WatchReplies();
    void RepliesOverdue();
    bool StreamMoveOnItsWay() const;
    void EnsureEngine();
    std::optional<engine::AnswerBody> CallMain(engine::CommandBody command, int timeoutMs);
    std::optional<engine::Position> Status() const;
    void AskForStatus() const;
    void Tell(engine::CommandBody command);
    double CarriedPosition() const;
    void StatusAnswered(const engine::AnswerBody& reply) const;
    void Mirror(const engine::CommandBody& command, const engine::AnswerBody& reply);
    void Reload();
    int OpenForLoad(const std::string& path);
    void StartAgain();
    void EngineLostHere();
    void EngineLost(bool loading);
    void Watch();
    void OnMainReadable();
    void OnTrialReadable();
    void ScheduleDispatch() const;
    void CollectEvents();
    void Dispatch();
    void OnHandOver();
    void Prepare();
    void ForgetTrial();
    void TellNext(bool coming);
    void TrialAnswered(const engine::AnswerBody& reply);
    void TrialFailed();
    void HandToEngine();
    bool KnownBad(int fd) const;
    void MarkBad(int fd);

    std::string sink_;
    // mutable: a getter's status request may find the engine gone, which ends the
    // process behind the link (recovery then runs from the event loop).
    mutable EngineLink main_;
    EngineLink trial_;
    std::unique_ptr<QObject> context_;                 // owns the notifiers and timers
    mutable QSocketNotifier* mainNotifier_ = nullptr;  // retired by a getter that finds it gone
    QSocketNotifier* trialNotifier_ = nullptr;
    QTimer* trialTimer_ = nullptr;
    QTimer* trialIdle_ = nullptr;
    QTimer* trialSettle_ = nullptr;  // found playable: the trial engine must live on

    engine::Phase phase_ = engine::Phase::kNothingOpen;
    engine::NextPhase next_ = engine::NextPhase::kNone;
    std::string path_;
    bool startOnLoad_ = false;
    int volume_ = kVolumeFull;
    int balance_ = kBalanceCentre;
    bool settingsSent_ = false;
    std::uint32_t generation_ = 0;  // of the load; the engine's events carry it

    std::string hint_;          // the next file as the window names it
    std::string preparedPath_;  // the one being tried or ready
    int preparedFd_ = -1;       // ours, until the playing engine has it
    std::optional<std::uint32_t> trialCall_;

    // The engine's events not yet passed on, and the control's own word that the
    // engine was lost. A getter's status request may meet an event on the way and
    // queue it (which changes nothing the getters report).
    struct EngineGone {
        std::uint32_t generation;
    };
    // A posted load has been answered: the caller's continuation runs.
    struct LoadAnswered {
        std::uint32_t generation;
        std::function<void()> then;
    };
    using Event = std::variant<engine::Ended, engine::HandedOver, EngineGone, LoadAnswered>;
    mutable std::deque<Event> events_;
    // The engine's last status reply, which the getters of one moment share; while
    // a track plays, the getters of the next few seconds carry it on.
    static constexpr auto kStatusReuse = std::chrono::milliseconds(20);
    static constexpr auto kStatusCarry = std::chrono::seconds(1);
    static constexpr int kStatusTimeoutMs = 2000;
    mutable std::optional<std::uint32_t> statusCall_;  // a request on its way
    mutable bool statusStale_ = true;                  // a command or an event since
    mutable bool statusOutdated_ = false;              // ... since the request went
    QTimer* statusWatch_ = nullptr;                    // an unanswered request: hung
    // Lost while paused: the file is loaded again here at the next Play.
    std::optional<double> resumeAt_;
    mutable std::optional<engine::Position> lastStatus_;
    mutable std::chrono::steady_clock::time_point lastStatusAt_;
    // Commands sent without waiting, oldest first, until their replies come; one
    // left unanswered past its limit ends the engine as hung.
    struct Posted {
        std::uint32_t id;
        engine::CommandBody command;
        std::int64_t sentAt;
        int limitMs;
        std::function<void()> then;  // a load's continuation
        int fd = -1;                 // a load's file, ours until it is answered
        std::uint32_t generation = 0;
    };
    std::deque<Posted> posted_;
    QTimer* replyWatch_ = nullptr;
    bool dispatching_ = false;
    mutable bool dispatchScheduled_ = false;
    int refusedMoves_ = 0;

    std::vector<FileStamp> bad_;  // files an engine died on, newest last
};

}  // namespace vesk
