#include "EngineMediaPlayer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "FileBytes.h"
#include "OpenedFile.h"

extern char** environ;

namespace vesk {

using engine::AnswerBody;
using engine::CommandBody;
using engine::NextEvent;
using engine::NextPhase;
using engine::Phase;
using engine::PhaseEvent;

namespace {

// The channel's descriptor in the engine process.
constexpr int kEngineChannelFd = 3;
// The files an engine died on that are remembered.
constexpr std::size_t kMaxBadFiles = 64;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Beside the player (a build tree, a copied pair), then where an install puts it
// relative to the player's bin directory, then where this build made it.
std::string EngineProgram() {
    if (const std::string dir = ExecutableDirectory(); !dir.empty()) {
        for (const char* relative : {"/vesk-engine", "/" VESK_ENGINE_FROM_BINDIR "/vesk-engine"}) {
            if (Executable(dir + relative)) return dir + relative;
        }
    }
#ifdef VESK_ENGINE_BUILD_PATH
    if (Executable(VESK_ENGINE_BUILD_PATH)) return VESK_ENGINE_BUILD_PATH;
#endif
    throw MediaPlayerError("the media engine (vesk-engine) is missing");
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::int64_t MillisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The state a reply tells.
std::optional<engine::State> StateTold(const AnswerBody& reply) {
    return std::visit(
        [](const auto& m) -> std::optional<engine::State> {
            if constexpr (requires { m.state; })
                return m.state;
            else
                return std::nullopt;
        },
        reply);
}

bool IsFailure(const AnswerBody& reply) { return std::holds_alternative<engine::Failed>(reply); }

// A command that rewinds, moves or replaces the stream: an end the engine told
// before it took one no longer holds.
bool MovesTheStream(const CommandBody& command) {
    return std::holds_alternative<engine::Stop>(command) ||
           std::holds_alternative<engine::Seek>(command) ||
           std::holds_alternative<engine::Play>(command) ||
           std::holds_alternative<engine::Load>(command);
}
std::string WhyFailed(const AnswerBody& reply) {
    const auto* failed = std::get_if<engine::Failed>(&reply);
    return failed ? failed->why : std::string();
}

// A notifier may be the one whose signal runs now: it goes from the event loop.
void Retire(QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

// The engine file this player started with, held open: every engine after the
// first is run from it, so an upgrade that puts a new engine on disk does not put
// it under a player of the old build. Without /proc the path is run.
struct EngineFile {
    std::string name;  // as ps shows it
    std::string run;
};
const EngineFile& PinnedEngine() {
    static const EngineFile file = [] {
        const std::string program = EngineProgram();
        const int fd = open(program.c_str(), O_PATH | O_CLOEXEC);
        const std::string held = "/proc/self/fd/" + std::to_string(fd);
        return EngineFile{program, fd >= 0 && access(held.c_str(), X_OK) == 0 ? held : program};
    }();
    return file;
}

// What GStreamer and the sound client need of the player's environment; the rest
// (the display, the session bus, the user's programs' settings) the engine does
// without.
bool EngineNeeds(std::string_view entry) {
    static constexpr std::string_view kNames[] = {
        "HOME=",        "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "LANG=",         "LC_ALL=",
        "LC_MESSAGES=", "LD_LIBRARY_PATH=", "ASAN_OPTIONS=",    "LSAN_OPTIONS=", "UBSAN_OPTIONS="};
    static constexpr std::string_view kPrefixes[] = {"GST_", "PULSE_", "PIPEWIRE_", "ALSA_"};
    for (const auto name : kNames) {
        if (entry.starts_with(name)) return true;
    }
    for (const auto prefix : kPrefixes) {
        if (entry.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

EngineHandle LaunchEngineProcess(const std::string& sink) {
    const EngineFile& file = PinnedEngine();
    int ends[2];
    try {
        engine::MakeChannel(ends);
    } catch (const std::exception& failure) {
        throw MediaPlayerError(failure.what());
    }
    // Above the standard descriptors and the one it becomes, so the dup2 below
    // always makes a fresh descriptor without close-on-exec.
    const int child = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child, kEngineChannelFd);
    const std::string channel = std::to_string(kEngineChannelFd);
    std::vector<char*> argv{const_cast<char*>(file.name.c_str()),
                            const_cast<char*>(channel.c_str()), const_cast<char*>(sink.c_str()),
                            nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (EngineNeeds(*entry)) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, file.run.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(child);
    if (failed != 0) {
        close(ends[0]);
        throw MediaPlayerError("the media engine cannot start");
    }
    return {ends[0], pid};
}

// --- EngineLink ---------------------------------------------------------------

EngineLink::EngineLink(EngineLauncher launcher, std::string sink)
    : launcher_(std::move(launcher)), sink_(std::move(sink)) {}

EngineLink::~EngineLink() { End(); }

void EngineLink::Start() {
    if (Running()) return;
    if (otherBuild_) throw MediaPlayerError("the media engine is of another build: restart Vesk");
    handle_ = launcher_(sink_);
    ready_ = false;
    startedAt_ = MillisecondsNow();
    lateInARow_ = 0;
    eventsThisSecond_ = 0;
    floodOf_.reset();
    messages.clear();
}

void EngineLink::End() {
    if (handle_.socket >= 0) close(handle_.socket);
    if (handle_.pid > 0) {
        kill(handle_.pid, SIGKILL);
        while (waitpid(handle_.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    handle_ = {};
    outstanding_.clear();
}

std::optional<std::uint32_t> EngineLink::Post(engine::CommandBody command) {
    if (!Running()) return std::nullopt;
    const engine::Command sent{++lastId_, std::move(command)};
    if (!engine::Send(handle_.socket, sent)) {
        End();
        return std::nullopt;
    }
    outstanding_.push_back({sent.id, sent.body});
    return sent.id;
}

// Whether the message can be what the engine means. The first is its ready
// message, of this very build; a reply answers a command sent and not yet answered,
// in kind; an event belongs to a load made; and events come no faster than a
// playing engine tells them.
bool EngineLink::Believable(const engine::Answer& answer) {
    const auto* ready = std::get_if<engine::Ready>(&answer.body);
    if (!ready_) {
        if (!ready) return false;
        if (ready->version != engine::kProtocolVersion || ready->build != engine::BuildId()) {
            if (!otherBuild_) {
                std::fprintf(stderr,
                             "vesk: the media engine on disk is of another build; restart Vesk\n");
            }
            otherBuild_ = true;
            return false;
        }
        ready_ = true;
        readyAt_ = MillisecondsNow();
        return true;
    }
    if (ready) return false;
    if (engine::IsEvent(answer.body)) {
        const auto of = std::visit(
            [](const auto& m) -> std::uint32_t {
                if constexpr (requires { m.generation; })
                    return m.generation;
                else
                    return 0;
            },
            answer.body);
        if (of > generation) return false;
        const std::int64_t second = MillisecondsNow() / 1000;
        if (second != eventSecond_) {
            eventSecond_ = second;
            eventsThisSecond_ = 0;
        }
        if (++eventsThisSecond_ <= kMostEventsPerSecond) return true;
        floodOf_ = of;
        return false;
    }
    const auto asked = std::find_if(outstanding_.begin(), outstanding_.end(),
                                    [&](const Asked& o) { return o.id == answer.id; });
    if (asked == outstanding_.end() || !engine::Answers(answer.body, asked->command)) return false;
    outstanding_.erase(asked);
    return true;
}

engine::Received EngineLink::TakeOne() {
    engine::Answer answer;
    engine::Received got = engine::Receive(handle_.socket, answer);
    if (got == engine::Received::kMessage && !Believable(answer)) got = engine::Received::kClosed;
    if (got == engine::Received::kClosed) End();
    if (got != engine::Received::kMessage) return got;
    // The ready message is the link's own business.
    if (!std::holds_alternative<engine::Ready>(answer.body)) messages.push_back(std::move(answer));
    return got;
}

bool EngineLink::Drain() {
    if (!Running()) return false;
    for (int read = 0; read < kMostPerWakeUp; ++read) {
        switch (TakeOne()) {
            case engine::Received::kNothing:
                return true;
            case engine::Received::kClosed:
                return false;
            case engine::Received::kMessage:
                break;
        }
    }
    return true;
}

// Waits before it reads, as the reply is seldom there the moment the command has
// gone, and reads no further than the reply: what follows is the notifier's. On a
// tick that is three system calls each way. A fresh engine has until it is ready
// to start, and the command its own limit from then on.
std::int64_t EngineLink::DeadlineFor(std::int64_t sentAt, int limitMs) const {
    return ready_ ? std::max(sentAt, readyAt_) + limitMs : startedAt_ + kStartTimeoutMs;
}

bool EngineLink::LateTwice(std::int64_t sentAt, int limitMs) {
    const bool late = MillisecondsNow() - std::max(sentAt, readyAt_) > limitMs * 3 / 4;
    lateInARow_ = late ? lateInARow_ + 1 : 0;
    if (lateInARow_ < 2) return false;
    End();
    return true;
}

std::optional<engine::AnswerBody> EngineLink::Call(engine::CommandBody command, int timeoutMs) {
    const std::int64_t sentAt = MillisecondsNow();
    const auto id = Post(std::move(command));
    if (!id) return std::nullopt;
    for (;;) {
        const std::int64_t now = MillisecondsNow();
        const std::int64_t deadline = DeadlineFor(sentAt, timeoutMs);
        if (now >= deadline) {
            End();  // hung: it is ended, and started again by the control
            return std::nullopt;
        }
        pollfd wait{handle_.socket, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(deadline - now, 1000)));
        for (;;) {
            const std::size_t kept = messages.size();
            const engine::Received got = TakeOne();
            if (got == engine::Received::kClosed) return std::nullopt;
            if (got == engine::Received::kNothing) break;
            if (messages.size() == kept || messages.back().id != *id ||
                engine::IsEvent(messages.back().body))
                continue;
            engine::AnswerBody reply = std::move(messages.back().body);
            messages.pop_back();
            // An engine that keeps the window waiting near the limit is
            // hung all the same.
            if (LateTwice(sentAt, timeoutMs)) return std::nullopt;
            return reply;
        }
    }
}

// --- EngineMediaPlayer ----------------------------------------------------------

EngineMediaPlayer::EngineMediaPlayer(const std::string& sinkDescription, EngineLauncher launcher,
                                     int trialSettleMs, EngineStart start)
    : sink_(sinkDescription),
      main_(launcher, sinkDescription),
      trial_(launcher, "fakesink"),
      context_(std::make_unique<QObject>()) {
    statusWatch_ = new QTimer(context_.get());
    statusWatch_->setSingleShot(true);
    QObject::connect(statusWatch_, &QTimer::timeout, context_.get(), [this] {
        if (statusCall_ || !main_.Running()) EngineLostHere();  // hung, or gone
    });
    replyWatch_ = new QTimer(context_.get());
    replyWatch_->setSingleShot(true);
    QObject::connect(replyWatch_, &QTimer::timeout, context_.get(), [this] { RepliesOverdue(); });
    trialTimer_ = new QTimer(context_.get());
    trialTimer_->setSingleShot(true);
    QObject::connect(trialTimer_, &QTimer::timeout, context_.get(), [this] { TrialFailed(); });
    // An idle trial engine is ended: it holds as much memory as the playing one, and
    // is wanted for a moment once a track. A few seconds cover a run of short tracks.
    trialSettle_ = new QTimer(context_.get());
    trialSettle_->setSingleShot(true);
    trialSettle_->setInterval(trialSettleMs);
    QObject::connect(trialSettle_, &QTimer::timeout, context_.get(), [this] { HandToEngine(); });
    trialIdle_ = new QTimer(context_.get());
    trialIdle_->setSingleShot(true);
    QObject::connect(trialIdle_, &QTimer::timeout, context_.get(), [this] {
        if (trialCall_) return;
        trial_.End();
        Retire(trialNotifier_);
    });
    if (start == EngineStart::kNow) Start();
}

void EngineMediaPlayer::Start() {
    if (main_.Running()) return;
    try {
        main_.Start();
        Watch();
    } catch (const MediaPlayerError&) {
        // Tried again at the first command, which then reports it.
    }
}

EngineMediaPlayer::~EngineMediaPlayer() {
    CloseFd(preparedFd_);
    for (Posted& p : posted_) CloseFd(p.fd);
    context_.reset();  // the notifiers go before the sockets they watch
}

void EngineMediaPlayer::Move(PhaseEvent event) {
    if (const auto to = engine::After(phase_, event)) {
        phase_ = *to;
    } else {
        ++refusedMoves_;
        std::fprintf(stderr, "vesk: media control: no move from %s for event %d\n",
                     engine::Name(phase_), static_cast<int>(event));
    }
}

void EngineMediaPlayer::Move(NextEvent event) {
    if (const auto to = engine::After(next_, event)) {
        next_ = *to;
    } else {
        ++refusedMoves_;
        std::fprintf(stderr, "vesk: media control: no next-file move from %s for event %d\n",
                     engine::Name(next_), static_cast<int>(event));
    }
}

// The engine's state after a command is the truth; it is what was expected unless
// the command failed on the way (a file that could not be opened again, say).
void EngineMediaPlayer::FollowReply(const AnswerBody& reply, PhaseEvent expected) {
    const int told = static_cast<int>(StateTold(reply).value_or(engine::State::kNothingOpen));
    const auto to = engine::After(phase_, expected);
    if (to && engine::StateCode(*to) == told) {
        phase_ = *to;
        return;
    }
    Adopt(told);
}

// Where the engine says it stands, when that is not where the control is.
void EngineMediaPlayer::Adopt(int told) {
    if (told == engine::StateCode(phase_)) return;
    switch (told) {
        case kNothingOpen:
            Move(PhaseEvent::kLoadFailed);
            break;
        case kStopped:
            if (phase_ != Phase::kNothingOpen) Move(PhaseEvent::kStop);
            break;
        case kPaused:
            if (phase_ == Phase::kPlaying) Move(PhaseEvent::kPause);
            break;
        case kPlaying:
            if (phase_ != Phase::kNothingOpen) Move(PhaseEvent::kPlay);
            break;
        default:
            break;
    }
}

void EngineMediaPlayer::Watch() {
    Retire(mainNotifier_);
    if (!main_.Running()) return;
    mainNotifier_ = new QSocketNotifier(main_.Socket(), QSocketNotifier::Read, context_.get());
    QObject::connect(mainNotifier_, &QSocketNotifier::activated, context_.get(),
                     [this] { OnMainReadable(); });
}

// Before every command: an engine runs, with the volume and balance it should have.
void EngineMediaPlayer::EnsureEngine() {
    if (!main_.Running()) {
        if (phase_ != Phase::kNothingOpen) EngineLost(false);
        main_.Start();
        settingsSent_ = false;
        Watch();
    }
    if (settingsSent_) return;
    settingsSent_ = true;
    // What a fresh engine has needs no command; the rest goes ahead of the command.
    if (volume_ != 0) main_.Post(engine::SetVolume{volume_});
    if (balance_ != 0) main_.Post(engine::SetBalance{balance_});
}

// A command sent without waiting for its reply: the control moves at once to
// where the command takes it, and the reply, read from the event loop, tells
// where the engine is if that is elsewhere. One unanswered past its limit ends
// the engine as hung. False when the engine is gone (the control then finds out
// from the event loop).
bool EngineMediaPlayer::Send(CommandBody command, int limitMs, std::function<void()> then,
                             int loadFd) {
    EnsureEngine();
    if (statusCall_) statusOutdated_ = true;
    statusStale_ = true;
    if (const auto* load = std::get_if<engine::Load>(&command)) main_.generation = load->generation;
    const CommandBody sent = command;
    const auto id = main_.Post(std::move(command));
    if (!id) {
        Retire(mainNotifier_);
        replyWatch_->start(0);
        CloseFd(loadFd);
        if (then) {
            events_.emplace_back(LoadAnswered{generation_, std::move(then)});
            ScheduleDispatch();
        }
        return false;
    }
    posted_.push_back(
        {*id, sent, MillisecondsNow(), limitMs, std::move(then), loadFd, generation_});
    WatchReplies();
    return true;
}

// The oldest command on its way sets when the engine counts as hung.
void EngineMediaPlayer::WatchReplies() {
    if (posted_.empty()) {
        replyWatch_->stop();
        return;
    }
    const Posted& oldest = posted_.front();
    const auto wait = main_.DeadlineFor(oldest.sentAt, oldest.limitMs) - MillisecondsNow();
    replyWatch_->start(static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60'000)));
}

void EngineMediaPlayer::RepliesOverdue() {
    const bool gone = !main_.Running();
    if (!gone &&
        (posted_.empty() ||
         MillisecondsNow() < main_.DeadlineFor(posted_.front().sentAt, posted_.front().limitMs))) {
        WatchReplies();
        return;
    }
    EngineLostHere();
}

// A reply to a command sent without waiting.
void EngineMediaPlayer::Answered(const AnswerBody& reply) {
    Posted done = std::move(posted_.front());
    posted_.pop_front();
    WatchReplies();
    if (main_.LateTwice(done.sentAt, done.limitMs)) {
        posted_.push_front(std::move(done));  // it was the engine's last: lost on it
        replyWatch_->start(0);
        return;
    }
    const bool moves = MovesTheStream(done.command);
    if (moves) {
        std::erase_if(events_,
                      [](const Event& e) { return std::holds_alternative<engine::Ended>(e); });
    }
    if (std::holds_alternative<engine::Load>(done.command)) {
        CloseFd(done.fd);
        if (done.generation == generation_) {
            if (IsFailure(reply)) {
                Move(PhaseEvent::kLoadFailed);
            } else {
                Move(PhaseEvent::kLoaded);
                Mirror(done.command, reply);
            }
        }
        if (done.then) events_.emplace_back(LoadAnswered{done.generation, std::move(done.then)});
        ScheduleDispatch();
        return;
    }
    // Where the engine stands after the newest command is the truth.
    const bool newest = std::none_of(posted_.begin(), posted_.end(), [](const Posted& p) {
        return !std::holds_alternative<engine::SetVolume>(p.command) &&
               !std::holds_alternative<engine::SetBalance>(p.command);
    });
    if (newest && done.generation == generation_) {
        if (const auto told = StateTold(reply)) Adopt(static_cast<int>(*told));
    }
    if (moves) ScheduleDispatch();
}

bool EngineMediaPlayer::StreamMoveOnItsWay() const {
    return std::any_of(posted_.begin(), posted_.end(),
                       [](const Posted& p) { return MovesTheStream(p.command); });
}

std::optional<AnswerBody> EngineMediaPlayer::CallMain(CommandBody command, int timeoutMs) {
    EnsureEngine();
    // A status request on its way was answered before this command acts: its
    // reading is of the moment before.
    if (statusCall_) statusOutdated_ = true;
    statusStale_ = true;
    const bool movesTheStream = MovesTheStream(command);
    if (const auto* load = std::get_if<engine::Load>(&command)) main_.generation = load->generation;
    const CommandBody sent = command;
    auto reply = main_.Call(std::move(command), timeoutMs);
    if (!reply) Retire(mainNotifier_);
    CollectEvents();
    if (reply) Mirror(sent, *reply);
    if (reply && movesTheStream) {
        std::erase_if(events_,
                      [](const Event& e) { return std::holds_alternative<engine::Ended>(e); });
    }
    return reply;
}

// What the engine said while a call waited for its reply: its events, passed on
// from the event loop.
void EngineMediaPlayer::CollectEvents() {
    bool any = false;
    for (; !main_.messages.empty(); main_.messages.pop_front()) {
        const AnswerBody& body = main_.messages.front().body;
        if (const auto* ended = std::get_if<engine::Ended>(&body)) {
            events_.emplace_back(*ended);
            if (ended->generation == generation_ && lastStatus_) {
                lastStatus_->state = ended->state;
                if (lastStatus_->length > 0) lastStatus_->position = lastStatus_->length;
            }
        } else if (const auto* handedOver = std::get_if<engine::HandedOver>(&body)) {
            events_.emplace_back(*handedOver);
            if (handedOver->generation == generation_) {
                lastStatus_ = engine::Position{engine::State::kPlaying, 0, handedOver->length};
                lastStatusAt_ = std::chrono::steady_clock::now();
            }
        } else {
            const std::uint32_t id = main_.messages.front().id;
            if (statusCall_ && id == *statusCall_)
                StatusAnswered(body);
            else if (!posted_.empty() && posted_.front().id == id)
                Answered(body);
            continue;
        }
        statusStale_ = true;
        any = true;
    }
    if (any) ScheduleDispatch();
}

// Each round trip wakes both processes, and a wake-up of the engine costs a fifth
// of what decoding a second of audio does. So the getters never wait: they read
// the control's copy of the engine's state, which every reply updates, and while a
// track plays its position moves on with the clock. A request for a fresh reading
// goes out after a command or an event, and every second while a track plays; one
// that goes unanswered for 2 s ends the engine as hung.
std::optional<engine::Position> EngineMediaPlayer::Status() const {
    const auto now = std::chrono::steady_clock::now();
    const auto age = now - lastStatusAt_;
    const bool playing = phase_ == Phase::kPlaying;
    if (main_.Running() && !resumeAt_ && !statusCall_ &&
        (statusStale_ || !lastStatus_ || age >= (playing ? kStatusCarry : kStatusReuse))) {
        AskForStatus();
    }
    if (!lastStatus_) return std::nullopt;
    engine::Position kept = *lastStatus_;
    kept.position = CarriedPosition();
    return kept;
}

double EngineMediaPlayer::CarriedPosition() const {
    if (!lastStatus_) return 0;
    double position = lastStatus_->position;
    if (phase_ == Phase::kPlaying && lastStatus_->state == engine::State::kPlaying) {
        position +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastStatusAt_).count();
        if (lastStatus_->length > 0) position = std::min(position, lastStatus_->length);
    }
    return position;
}

// A command whose reply changes nothing the control keeps (the volume, the balance,
// which a slider sends many of): sent without waiting. A hung engine is found out
// by the status requests.
void EngineMediaPlayer::Tell(CommandBody command) {
    if (main_.Post(std::move(command))) return;
    Retire(mainNotifier_);  // gone: the control finds out from the event loop
    statusWatch_->start(0);
}

void EngineMediaPlayer::AskForStatus() const {
    statusStale_ = false;
    statusOutdated_ = false;
    statusCall_ = main_.Post(engine::AskStatus{});
    if (statusCall_) {
        statusWatch_->start(kStatusTimeoutMs);
    } else if (!main_.Running()) {
        Retire(mainNotifier_);  // gone: the control finds out from the event loop
        statusWatch_->start(0);
    }
}

void EngineMediaPlayer::StatusAnswered(const AnswerBody& reply) const {
    statusCall_.reset();
    statusWatch_->stop();
    const auto* reading = std::get_if<engine::Position>(&reply);
    if (!reading || std::exchange(statusOutdated_, false)) return;
    lastStatus_ = *reading;
    lastStatusAt_ = std::chrono::steady_clock::now();
}

// What a command's reply tells of the position and the length, until a reading
// comes: a load starts at 0 with the length it found, a Stop rewinds, a seek
// moves, a Pause holds the position it reached.
void EngineMediaPlayer::Mirror(const CommandBody& command, const AnswerBody& reply) {
    const auto state = StateTold(reply);
    if (!state || IsFailure(reply)) return;
    const auto now = std::chrono::steady_clock::now();
    engine::Position reading = lastStatus_.value_or(engine::Position{*state, 0, 0});
    reading.position = CarriedPosition();
    reading.state = *state;
    if (const auto* loaded = std::get_if<engine::Loaded>(&reply)) {
        reading = {*state, 0, loaded->length};
    } else if (std::holds_alternative<engine::Stop>(command)) {
        reading.position = 0;
    } else if (const auto* seek = std::get_if<engine::Seek>(&command)) {
        reading.position =
            reading.length > 0 ? std::min(seek->seconds, reading.length) : seek->seconds;
    } else if (!std::holds_alternative<engine::Play>(command) &&
               !std::holds_alternative<engine::Pause>(command)) {
        return;  // the rest leave the position where it is
    }
    lastStatus_ = reading;
    lastStatusAt_ = now;
}

// The engine died or stopped answering (and has been ended). What it was loading
// counts as unplayable; what it was playing ends, as a file that fails while
// playing does, and the window hears of it from the event loop.
void EngineMediaPlayer::EngineLost(bool loading) {
    main_.End();
    statusCall_.reset();
    statusWatch_->stop();
    Retire(mainNotifier_);
    // A flood of events told of a file loaded before is that file's doing: the
    // load on its way, the newest command that moves the stream, goes to the new
    // engine as it is.
    std::optional<Posted> retry;
    if (const auto floodOf = main_.FloodOf(); floodOf && !posted_.empty()) {
        const auto newest = std::find_if(posted_.rbegin(), posted_.rend(),
                                         [](const Posted& p) { return MovesTheStream(p.command); });
        if (newest != posted_.rend() && std::holds_alternative<engine::Load>(newest->command) &&
            newest->generation == generation_ && *floodOf < generation_) {
            retry = std::move(*newest);
            posted_.erase(std::next(newest).base());
        }
    }
    // Otherwise a load on its way did it: the file is not tried again unchanged,
    // and the caller's course goes on with nothing open.
    std::vector<LoadAnswered> unanswered;
    for (Posted& p : posted_) {
        if (!std::holds_alternative<engine::Load>(p.command)) continue;
        if (p.generation == generation_) loading = true;
        if (p.fd >= 0) MarkBad(p.fd);
        CloseFd(p.fd);
        if (p.then) unanswered.push_back({p.generation, std::move(p.then)});
    }
    posted_.clear();
    replyWatch_->stop();
    for (Event& e : events_) {
        if (auto* answered = std::get_if<LoadAnswered>(&e))
            unanswered.push_back(std::move(*answered));
    }
    struct Continue {
        EngineMediaPlayer& control;
        std::vector<LoadAnswered>& unanswered;
        ~Continue() {
            for (LoadAnswered& a : unanswered) control.events_.emplace_back(std::move(a));
            if (!unanswered.empty()) control.ScheduleDispatch();
        }
    } after{*this, unanswered};
    if (retry) {
        lastStatus_.reset();
        events_.clear();
        StartAgain();
        Send(std::move(retry->command), retry->limitMs, std::move(retry->then), retry->fd);
        return;
    }
    if (!loading && phase_ == Phase::kPaused) {
        // Paused, it made no sound: it stays paused where it was, and the file is
        // loaded again there at the next Play.
        if (!resumeAt_) resumeAt_ = lastStatus_ ? lastStatus_->position : 0.0;
        if (lastStatus_) lastStatus_->state = engine::State::kPaused;
        hint_.clear();
        Move(NextEvent::kReset);
        ForgetTrial();
        events_.clear();
        StartAgain();
        return;
    }
    lastStatus_.reset();  // the dead engine's reading is carried no further
    resumeAt_.reset();
    const bool wasPlaying = !loading && (phase_ == Phase::kPlaying || phase_ == Phase::kPaused);
    Move(PhaseEvent::kEngineLost);
    Move(NextEvent::kReset);
    ForgetTrial();
    events_.clear();
    StartAgain();
    if (wasPlaying) {
        events_.emplace_back(EngineGone{generation_});
        ScheduleDispatch();
    }
}

void EngineMediaPlayer::StartAgain() {
    settingsSent_ = false;  // a fresh engine gets the volume and balance again
    Start();
}

// The engine is lost from the event loop (its channel, or a request it left
// unanswered): the window hears of it at once.
void EngineMediaPlayer::EngineLostHere() {
    EngineLost(false);
    Dispatch();
}

void EngineMediaPlayer::OnMainReadable() {
    if (!main_.Drain()) {
        EngineLostHere();
        return;
    }
    CollectEvents();
    WatchReplies();  // a fresh engine that said it is ready has its own limits from now
    Dispatch();
}

void EngineMediaPlayer::ScheduleDispatch() const {
    if (dispatchScheduled_) return;
    dispatchScheduled_ = true;
    QTimer::singleShot(0, context_.get(), [self = const_cast<EngineMediaPlayer*>(this)] {
        self->dispatchScheduled_ = false;
        self->Dispatch();
    });
}

// Passes the engine's events on, one at a time and never nested: a handler that
// runs an event loop of its own (a message box) leaves the rest for after it.
void EngineMediaPlayer::Dispatch() {
    if (dispatching_) return;
    dispatching_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{dispatching_};
    while (!events_.empty()) {
        // An end told before a command that moves the stream (sent, not yet
        // answered) may no longer hold: it waits for that reply.
        if (std::holds_alternative<engine::Ended>(events_.front()) && StreamMoveOnItsWay()) break;
        const Event event = events_.front();
        events_.pop_front();
        const auto of = std::visit([](const auto& e) { return e.generation; }, event);
        if (of != generation_) continue;  // of a file loaded before
        try {
            if (const auto* answered = std::get_if<LoadAnswered>(&event)) {
                answered->then();
            } else if (std::holds_alternative<engine::Ended>(event)) {
                if (phase_ != Phase::kPlaying && phase_ != Phase::kPaused) continue;
                Move(PhaseEvent::kEnded);
                Move(NextEvent::kReset);
                ForgetTrial();
                EndOfStream();
            } else if (std::holds_alternative<engine::HandedOver>(event)) {
                OnHandOver();
            } else if (phase_ == Phase::kNothingOpen) {
                EndOfStream();  // the engine was lost
            }
        } catch (...) {
            // A failing handler ends that handler only.
        }
    }
}

void EngineMediaPlayer::OnHandOver() {
    if (phase_ != Phase::kPlaying) return;  // stopped or paused since: the engine acted on it
    if (next_ != NextPhase::kReady) {
        // The window named another next file while the engine started this one: it
        // is stopped at once, and the window hears of an end, as after any file.
        Post(engine::Stop{}, PhaseEvent::kStop, kCommandTimeoutMs);
        Move(NextEvent::kReset);
        ForgetTrial();
        EndOfStream();
        return;
    }
    path_ = std::exchange(preparedPath_, {});
    hint_.clear();  // used up: the window names the one after this
    Move(NextEvent::kHeard);
    Move(PhaseEvent::kHandedOver);
    // The engine waits for a next file after a hand-over until it is told.
    const auto unnamed = [this] {
        if (hint_.empty() && phase_ != Phase::kNothingOpen) TellNext(false);
    };
    try {
        NextTrackPlays();
    } catch (...) {
        unnamed();
        throw;
    }
    unnamed();
}

void EngineMediaPlayer::SetStartOnLoad(bool flag) { startOnLoad_ = flag; }

// What every load does first: what followed, and what the engine said of the file
// before, is gone.
void EngineMediaPlayer::BeginLoad(const std::string& path) {
    ++generation_;
    path_ = path;
    hint_.clear();
    resumeAt_.reset();
    Move(NextEvent::kReset);
    ForgetTrial();
    events_.clear();
}

void EngineMediaPlayer::SetFileName(const std::string& path) {
    BeginLoad(path);
    int fd = OpenForLoad(path);
    std::optional<AnswerBody> reply;
    try {
        reply = CallMain(engine::Load{generation_, path, fd}, kLoadTimeoutMs);
    } catch (const MediaPlayerError&) {
        CloseFd(fd);
        Move(PhaseEvent::kLoadFailed);
        throw;
    }
    if (!reply) {
        // The engine died on this file, or hung: it is not tried again unchanged.
        MarkBad(fd);
        CloseFd(fd);
        EngineLost(true);
        throw MediaPlayerError("the media engine stopped on " + path);
    }
    CloseFd(fd);
    if (IsFailure(*reply)) {
        Move(PhaseEvent::kLoadFailed);
        throw MediaPlayerError(WhyFailed(*reply));
    }
    Move(PhaseEvent::kLoaded);
    if (startOnLoad_) Play();
}

// The file opened and checked here, for the engine to load; one that cannot be,
// or that stopped an engine before, leaves nothing open.
int EngineMediaPlayer::OpenForLoad(const std::string& path) {
    int fd = -1;
    try {
        fd = OpenPlayableFile(path);
        if (KnownBad(fd)) throw MediaPlayerError(path + " stopped the media engine before");
    } catch (const MediaPlayerError&) {
        CloseFd(fd);
        Move(PhaseEvent::kLoadFailed);
        throw;
    }
    return fd;
}

void EngineMediaPlayer::LoadThen(const std::string& path, std::function<void()> then) {
    BeginLoad(path);
    int fd = -1;
    try {
        fd = OpenForLoad(path);
    } catch (const MediaPlayerError&) {
        then();  // nothing open
        return;
    }
    // Nothing is open until the engine has answered: a tick meanwhile finds no
    // track that could have ended.
    Move(PhaseEvent::kLoadFailed);
    lastStatus_.reset();
    Send(
        engine::Load{generation_, path, fd}, kLoadTimeoutMs,
        [this, then = std::move(then)] {
            if (startOnLoad_ && phase_ == Phase::kStopped) {
                try {
                    Play();
                } catch (const MediaPlayerError&) {
                }
            }
            then();
        },
        fd);
}

std::string EngineMediaPlayer::GetFileName() const { return path_; }

void EngineMediaPlayer::Play() {
    if (phase_ == Phase::kNothingOpen) throw MediaPlayerError("nothing is open to play");
    if (resumeAt_) Reload();
    Post(engine::Play{}, PhaseEvent::kPlay, kCommandTimeoutMs);
}

// Play, Pause, Stop and a seek go without waiting: the control moves as the
// command does and keeps its copy of the position (a Stop rewinds, a seek moves).
void EngineMediaPlayer::Post(CommandBody command, PhaseEvent event, int limitMs) {
    const auto to = engine::After(phase_, event);
    if (!to) return;
    phase_ = *to;
    Mirror(command, engine::Done{engine::State(engine::StateCode(phase_))});
    Send(std::move(command), limitMs);
}

// The engine was lost while the file was paused (or stopped since): a new engine
// loads it again where it stood.
void EngineMediaPlayer::Reload() {
    const double at = *std::exchange(resumeAt_, std::nullopt);
    int fd = OpenForLoad(path_);
    ++generation_;  // what the lost engine told is of another load
    // The engine takes the load, the seek and the Play that follows in turn; a
    // load that fails there leaves nothing open.
    phase_ = Phase::kStopped;
    Send(engine::Load{generation_, path_, fd}, kLoadTimeoutMs, {}, fd);
    if (at > 0) Post(engine::Seek{at}, PhaseEvent::kSeek, kLoadTimeoutMs);
}

void EngineMediaPlayer::Pause() {
    if (phase_ != Phase::kPlaying) return;
    Post(engine::Pause{}, PhaseEvent::kPause, kCommandTimeoutMs);
}

void EngineMediaPlayer::Stop() {
    if (phase_ == Phase::kNothingOpen) return;
    if (resumeAt_) {  // nothing is loaded to stop: the next Play loads it at its start
        resumeAt_ = 0.0;
        Move(PhaseEvent::kStop);
        if (lastStatus_) *lastStatus_ = {engine::State::kStopped, 0, lastStatus_->length};
        return;
    }
    Post(engine::Stop{}, PhaseEvent::kStop, kCommandTimeoutMs);
}

int EngineMediaPlayer::GetState() const { return engine::StateCode(phase_); }

double EngineMediaPlayer::GetPosition() const {
    if (phase_ == Phase::kNothingOpen) return 0;
    const auto reply = Status();
    return reply ? reply->position : 0;
}

double EngineMediaPlayer::GetDuration() const {
    if (phase_ == Phase::kNothingOpen) return 0;
    const auto reply = Status();
    return reply ? reply->length : 0;
}

void EngineMediaPlayer::SetPosition(double seconds) {
    if (phase_ == Phase::kNothingOpen) return;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    seconds = std::min(seconds, engine::kLongestSeconds);
    if (resumeAt_) {
        const double length = lastStatus_ ? lastStatus_->length : 0;
        resumeAt_ = length > 0 ? std::min(seconds, length) : seconds;
        if (lastStatus_) lastStatus_->position = *resumeAt_;
        return;
    }
    Post(engine::Seek{seconds}, PhaseEvent::kSeek, kLoadTimeoutMs);  // it may preroll again
}

void EngineMediaPlayer::SetVolume(int value) {
    volume_ = std::clamp(value, kVolumeQuietest, kVolumeFull);
    settingsSent_ = settingsSent_ && main_.Running();
    if (settingsSent_) Tell(engine::SetVolume{volume_});
}

void EngineMediaPlayer::SetBalance(int value) {
    balance_ = std::clamp(value, kBalanceLeftOnly, kBalanceRightOnly);
    settingsSent_ = settingsSent_ && main_.Running();
    if (settingsSent_) Tell(engine::SetBalance{balance_});
}

int EngineMediaPlayer::CountAudioOutputDevices() {
    try {
        const auto reply = CallMain(engine::CountDevices{}, kLoadTimeoutMs);
        const auto* count = reply ? std::get_if<engine::DeviceCount>(&*reply) : nullptr;
        return count ? count->count : 0;
    } catch (const MediaPlayerError&) {
        return 0;
    }
}

// --- The next file --------------------------------------------------------------

void EngineMediaPlayer::SetNextFileName(const std::string& path) {
    if (resumeAt_) return;  // nothing is loaded that it could follow
    if (path == hint_) return;
    hint_ = path;
    const bool had = next_ != NextPhase::kNone;
    ForgetTrial();
    Move(path.empty() ? NextEvent::kCleared : NextEvent::kNamed);
    if (!path.empty())
        Prepare();
    else if (had)
        TellNext(false);
}

// Tells the playing engine that a next file is on its way (it then waits a little
// for it when it asks), or that none is (and it forgets one that is no longer next).
void EngineMediaPlayer::TellNext(bool coming) {
    if (!main_.Running()) return;
    if (coming)
        Send(engine::NextComing{}, kCommandTimeoutMs);
    else
        Send(engine::NoNext{}, kCommandTimeoutMs);
}

// The file named next is opened here and tried in the trial engine; its answer
// comes through the event loop.
void EngineMediaPlayer::Prepare() {
    if (phase_ == Phase::kNothingOpen) {  // nothing plays that it could follow
        Move(NextEvent::kRefused);
        return;
    }
    int fd = -1;
    try {
        fd = OpenPlayableFile(hint_);
        if (KnownBad(fd)) throw MediaPlayerError("known to stop the engine");
        trial_.Start();
    } catch (const MediaPlayerError&) {
        CloseFd(fd);
        Move(NextEvent::kRefused);
        TellNext(false);
        return;
    }
    trialIdle_->stop();
    TellNext(true);
    if (phase_ == Phase::kNothingOpen) {  // the engine was lost on the way
        CloseFd(fd);
        if (next_ == NextPhase::kPreparing) Move(NextEvent::kRefused);
        return;
    }
    if (!trialNotifier_) {
        trialNotifier_ =
            new QSocketNotifier(trial_.Socket(), QSocketNotifier::Read, context_.get());
        QObject::connect(trialNotifier_, &QSocketNotifier::activated, context_.get(),
                         [this] { OnTrialReadable(); });
    }
    trialCall_ = trial_.Post(engine::Load{0, hint_, fd});
    if (!trialCall_) {
        CloseFd(fd);
        TrialFailed();
        return;
    }
    preparedFd_ = fd;
    preparedPath_ = hint_;
    trialTimer_->start(kTrialTimeoutMs);
}

void EngineMediaPlayer::ForgetTrial() {
    trialCall_.reset();
    trialTimer_->stop();
    trialSettle_->stop();
    CloseFd(preparedFd_);
    preparedPath_.clear();
}

void EngineMediaPlayer::OnTrialReadable() {
    if (!trial_.Drain()) {
        // The trial engine is gone: if it was trying a file, that file did it.
        Retire(trialNotifier_);
        if (trialCall_ || trialSettle_->isActive()) TrialFailed();
        return;
    }
    while (!trial_.messages.empty()) {
        const engine::Answer message = trial_.messages.front();
        trial_.messages.pop_front();
        if (trialCall_ && message.id == *trialCall_) TrialAnswered(message.body);
    }
}

// The trial engine lived on after it found the file playable: the playing engine
// gets it, and queues it in time.
void EngineMediaPlayer::HandToEngine() {
    if (next_ != NextPhase::kPreparing || phase_ == Phase::kNothingOpen || preparedFd_ < 0) return;
    // The descriptor goes with the message: ours is closed once it is sent.
    const bool sent = Send(engine::NextFile{preparedPath_, preparedFd_}, kLoadTimeoutMs);
    CloseFd(preparedFd_);
    if (sent) Move(NextEvent::kPlayable);
}

void EngineMediaPlayer::TrialAnswered(const AnswerBody& reply) {
    trialCall_.reset();
    trialTimer_->stop();
    trialIdle_->start(kTrialIdleMs);
    if (next_ != NextPhase::kPreparing) return;
    if (IsFailure(reply) || phase_ == Phase::kNothingOpen) {
        ForgetTrial();
        Move(NextEvent::kRefused);
        TellNext(false);
        return;
    }
    trialSettle_->start();
}

// The trial engine died or hung on the file: it is ended, the file is refused
// from now on, and the playing engine never sees it.
void EngineMediaPlayer::TrialFailed() {
    if (preparedFd_ >= 0) MarkBad(preparedFd_);
    trial_.End();
    Retire(trialNotifier_);
    ForgetTrial();
    if (next_ != NextPhase::kPreparing) return;
    Move(NextEvent::kRefused);
    TellNext(false);
}

bool EngineMediaPlayer::KnownBad(int fd) const {
    const auto id = StampOf(fd);
    return id && std::find(bad_.begin(), bad_.end(), *id) != bad_.end();
}

void EngineMediaPlayer::MarkBad(int fd) {
    const auto id = StampOf(fd);
    if (!id || KnownBad(fd)) return;
    if (bad_.size() >= kMaxBadFiles) bad_.erase(bad_.begin());
    bad_.push_back(*id);
}

}  // namespace vesk
