// The control over the engine process, driven with random sequences of commands
// and engine events (load, play, pause, stop, seek, next-file hint, end of stream,
// hand-over, the engine killed) against a small reference model of its states. The
// engine here is a stand-in on the other end of the channel, so every event comes
// exactly when the sequence says.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EngineChannel.h"
#include "EngineMediaPlayer.h"
#include "FakeDesktop.h"
#include "Media.h"
#include "MediaTestSupport.h"
#include "frmMain.h"

namespace vesk {
namespace {

// A stand-in engine: keeps the state a real one would, answers every command, and
// sends an event or dies when the test says so. A load of a file named crash*
// kills it; bad* cannot be played; at hang* it stops answering for good; at
// late-crash* it answers the load and dies 50 ms later. A file named
// slow-*, flood-* or garbage-* makes it misbehave from its load on (…-load*) or
// from the Play that starts it (…-play*): it answers each command late (at four
// fifths of the command's limit), sends a thousand end events at once, or answers
// with what cannot be meant (bytes that do not parse for the load, negative times
// for every status request once it plays).
class StandInEngine {
public:
    explicit StandInEngine(int socket) : socket_(socket), thread_([this] { Run(); }) {}
    ~StandInEngine() {
        Die();
        thread_.join();
    }
    void Die() { dead_ = true; }
    // The event is sent (or found not to fit the state) before these return.
    void SendEnd() { Want('e'); }
    void SendHandOver() { Want('h'); }
    int Volume() const { return volume_; }
    bool Answered() const { return answered_; }
    bool Dead() const { return dead_; }
    int StatusRequests() const { return statusRequests_; }
    // From now on it reads no command and answers nothing, as a stopped process.
    void Hang() { hung_ = true; }
    // The next status request is answered with these bytes instead ("%u": the
    // request's number), or, with flood set, also with that many events first.
    void AnswerStatusWith(const std::string& bytes, int flood = 0) {
        const std::lock_guard<std::mutex> hold(hostileLock_);
        hostile_ = bytes;
        flood_ = flood;
    }

private:
    using State = engine::State;
    void Want(char what) {
        wanted_ = what;
        while (wanted_ != 0 && !dead_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Run() {
        engine::Send(socket_, engine::Answer{0, engine::Ready{engine::kProtocolVersion,
                                                              std::string(engine::BuildId())}});
        while (!dead_) {
            if (const char want = wanted_.load()) {
                Emit(want);
                wanted_ = 0;
            }
            pollfd wait{socket_, POLLIN, 0};
            if (hung_ || poll(&wait, 1, 2) <= 0) {
                if (hung_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            engine::Command command;
            const auto got = engine::Receive(socket_, command);
            if (got == engine::Received::kClosed) break;
            if (got == engine::Received::kNothing) continue;
            if (const int fd = engine::DescriptorOf(command.body); fd >= 0) close(fd);
            const auto* load = std::get_if<engine::Load>(&command.body);
            if (load && load->name.find("/crash") != std::string::npos) break;
            if (load && load->name.find("/hang") != std::string::npos) {
                hung_ = true;
                continue;
            }
            if (std::holds_alternative<engine::AskStatus>(command.body) && SentHostile(command.id))
                continue;
            if (load) {
                misdeed_ = Misdeed::kNone;
                armed_ = MisdeedOf(load->name);
                if (load->name.find("-load") != std::string::npos) Misbehave();
            }
            const bool play = std::holds_alternative<engine::Play>(command.body);
            if (play && armed_ != Misdeed::kNone) Misbehave();
            if (misdeed_ == Misdeed::kSlow) {
                const bool slowest = load || std::holds_alternative<engine::Seek>(command.body);
                Busy((slowest ? EngineMediaPlayer::kLoadTimeoutMs
                              : EngineMediaPlayer::kCommandTimeoutMs) *
                     4 / 5);
            }
            if (misdeed_ == Misdeed::kGarbage &&
                (load || std::holds_alternative<engine::AskStatus>(command.body))) {
                SendBytes(load ? "\x01\x02 what\n"
                               : "position " + std::to_string(command.id) + " 2 -1234.5 -300\n");
                continue;
            }
            engine::AnswerBody reply =
                std::visit([this](const auto& c) { return Answer(c); }, command.body);
            if (misdeed_ == Misdeed::kFlood && load) Flood();
            answered_ = true;
            engine::Send(socket_, engine::Answer{command.id, reply});
            if (misdeed_ == Misdeed::kFlood && play) Flood();
            if (load && load->name.find("/late-crash") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
            }
        }
        dead_ = true;
        close(socket_);
    }
    engine::AnswerBody Answer(const engine::Load& load) {
        generation_ = load.generation;
        next_ = false;
        if (load.name.find("/bad") != std::string::npos) {
            state_ = State::kNothingOpen;
            return engine::Failed{state_, "cannot be played"};
        }
        state_ = State::kStopped;
        return engine::Loaded{state_, 1000};
    }
    engine::AnswerBody Answer(const engine::Play&) {
        if (state_ == State::kNothingOpen) return engine::Failed{state_, "nothing to play"};
        state_ = State::kPlaying;
        return engine::Done{state_};
    }
    engine::AnswerBody Answer(const engine::Pause&) {
        if (state_ == State::kPlaying) state_ = State::kPaused;
        return engine::Done{state_};
    }
    engine::AnswerBody Answer(const engine::Stop&) {
        if (state_ != State::kNothingOpen) state_ = State::kStopped;
        return engine::Done{state_};
    }
    enum class Misdeed { kNone, kSlow, kFlood, kGarbage };
    static Misdeed MisdeedOf(const std::string& name) {
        return name.find("/slow-") != std::string::npos      ? Misdeed::kSlow
               : name.find("/flood-") != std::string::npos   ? Misdeed::kFlood
               : name.find("/garbage-") != std::string::npos ? Misdeed::kGarbage
                                                             : Misdeed::kNone;
    }
    void Misbehave() { misdeed_ = std::exchange(armed_, Misdeed::kNone); }
    void Flood() {
        for (int i = 0; i < 1000; ++i)
            engine::Send(socket_, engine::Answer{0, engine::Ended{generation_, State::kStopped}});
    }
    void SendBytes(const std::string& bytes) {
        send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // As a busy process would: the time passes, but a death ends it at once.
    void Busy(int ms) {
        for (int waited = 0; waited < ms && !dead_; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool SentHostile(std::uint32_t id) {
        const std::lock_guard<std::mutex> hold(hostileLock_);
        if (hostile_.empty()) return false;
        for (int i = 0; i < flood_; ++i) {
            engine::Send(socket_, engine::Answer{0, engine::Ended{0, engine::State::kStopped}});
        }
        std::string bytes = hostile_;
        if (const auto at = bytes.find("%u"); at != std::string::npos)
            bytes.replace(at, 2, std::to_string(id));
        send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        hostile_.clear();
        return true;
    }
    engine::AnswerBody Answer(const engine::AskStatus&) {
        // A position that tells which request answered it.
        return engine::Position{state_, 10.0 * ++statusRequests_, 1000};
    }
    engine::AnswerBody Answer(const engine::NextFile&) {
        next_ = true;
        return engine::Done{state_};
    }
    engine::AnswerBody Answer(const engine::NoNext&) {
        next_ = false;
        return engine::Done{state_};
    }
    engine::AnswerBody Answer(const engine::SetVolume& volume) {
        volume_ = volume.hundredthsDb;
        return engine::Done{state_};
    }
    engine::AnswerBody Answer(const engine::CountDevices&) {
        return engine::DeviceCount{state_, 1};
    }
    template <typename Other>
    engine::AnswerBody Answer(const Other&) {
        return engine::Done{state_};
    }
    void Emit(char want) {
        if (want == 'e' && state_ == State::kPlaying) {
            state_ = State::kStopped;
            engine::Send(socket_, engine::Answer{0, engine::Ended{generation_, State::kStopped}});
        } else if (want == 'h' && state_ == State::kPlaying && next_) {
            next_ = false;
            engine::Send(socket_, engine::Answer{0, engine::HandedOver{generation_, 1000}});
        }
    }

    int socket_;
    std::atomic<bool> dead_{false};
    std::atomic<char> wanted_{0};
    std::atomic<int> volume_{0};
    std::atomic<bool> answered_{false};
    std::atomic<int> statusRequests_{0};
    std::atomic<bool> hung_{false};
    std::mutex hostileLock_;
    std::string hostile_;
    int flood_ = 0;
    State state_ = State::kNothingOpen;
    Misdeed armed_ = Misdeed::kNone;    // named by the loaded file, not begun yet
    Misdeed misdeed_ = Misdeed::kNone;  // begun
    bool next_ = false;
    std::uint32_t generation_ = 0;
    std::thread thread_;
};

struct Engines {
    std::mutex lock;
    std::vector<std::unique_ptr<StandInEngine>> all;
    StandInEngine* main = nullptr;
    EngineHandle Launch(const std::string& sink) {
        int ends[2];
        engine::MakeChannel(ends);
        const std::lock_guard<std::mutex> hold(lock);
        all.push_back(std::make_unique<StandInEngine>(ends[1]));
        if (sink != "fakesink") main = all.back().get();
        return {ends[0], -1};
    }
};

// What the control should show: the state code, the file, the ends the window has
// been told of, and whether the hinted file is ready in the engine.
struct Model {
    int state = MediaPlayer::kNothingOpen;
    std::string path;
    std::string hint;
    bool ready = false;
    int ends = 0;
    int changes = 0;  // to the next file, without an end
    int volume = 0;
    bool reload = false;  // the engine was lost while paused: Play loads the file again
    std::vector<std::string> crashed;  // files an engine died on
    bool Crashed(const std::string& p) const {
        return std::find(crashed.begin(), crashed.end(), p) != crashed.end();
    }
};

// The stand-in answers at once: a 1 ms look keeps 6,000 steps quick.
template <typename Condition>
bool Within(Condition condition) {
    return mediatest::WaitUntil(condition, 5000, 1);
}

TEST(EngineModel, RandomSequencesFollowTheModel) {
    testmedia::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3", "bad.mp3", "crash.mp3"}) {
        files.push_back(dir.File(name));
        std::ofstream(files.back()) << "stand-in engines never read this";
    }
    const auto kind = [](const std::string& p) {
        return p.find("/bad") != std::string::npos     ? 'b'
               : p.find("/crash") != std::string::npos ? 'c'
                                                       : 'g';
    };
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % n); };
        Engines engines;
        // A stand-in has no decoder threads to settle: its answer is final.
        EngineMediaPlayer player(
            "stand-in", [&](const std::string& sink) { return engines.Launch(sink); }, 0);
        Model model;
        int handled = 0;  // ends
        int changed = 0;  // changes to the next file
        int stateInHandler = -1;
        bool stopInHandler = false;
        player.OnEndOfStream([&] {
            ++handled;
            stateInHandler = player.GetState();
        });
        player.OnNextTrack([&] {
            ++changed;
            stateInHandler = player.GetState();
            if (stopInHandler) player.Stop();
        });
        std::string trace;
        for (int step = 0; step < 60; ++step) {
            const int op = pick(11);
            trace += std::to_string(op) + " ";
            SCOPED_TRACE("steps " + trace);
            // Commands go without waiting: what the engine does of its own comes
            // after it has taken them.
            if (op >= 7 && op <= 9) {
                ASSERT_TRUE(Within([&] { return player.Unanswered() == 0; }));
            }
            switch (op) {
                case 0:
                case 1: {  // load
                    const std::string& p = files[pick(static_cast<int>(files.size()))];
                    bool threw = false;
                    try {
                        player.SetFileName(p);
                    } catch (const MediaPlayerError&) {
                        threw = true;
                    }
                    model.path = p;
                    model.hint.clear();
                    model.ready = false;
                    model.reload = false;
                    const bool playable = kind(p) == 'g';
                    if (kind(p) == 'c' && !model.Crashed(p)) model.crashed.push_back(p);
                    model.state = playable ? MediaPlayer::kStopped : MediaPlayer::kNothingOpen;
                    EXPECT_EQ(threw, !playable);
                    break;
                }
                case 2: {  // play
                    bool threw = false;
                    try {
                        player.Play();
                    } catch (const MediaPlayerError&) {
                        threw = true;
                    }
                    EXPECT_EQ(threw, model.state == MediaPlayer::kNothingOpen);
                    if (!threw) model.state = MediaPlayer::kPlaying;
                    model.reload = false;
                    break;
                }
                case 3:
                    player.Pause();
                    if (model.state == MediaPlayer::kPlaying) model.state = MediaPlayer::kPaused;
                    break;
                case 4:
                    player.Stop();
                    if (model.state != MediaPlayer::kNothingOpen)
                        model.state = MediaPlayer::kStopped;
                    break;
                case 5:
                    player.SetPosition(pick(3));
                    break;
                case 6: {  // the next-file hint
                    const int which = pick(static_cast<int>(files.size()) + 1);
                    const std::string p = which == 0 ? std::string() : files[which - 1];
                    player.SetNextFileName(p);
                    if (p != model.hint && !model.reload) {  // none before the file is back
                        model.hint = p;
                        model.ready = !p.empty() && kind(p) == 'g' && !model.Crashed(p) &&
                                      model.state != MediaPlayer::kNothingOpen;
                        if (kind(p) == 'c' && !model.Crashed(p)) model.crashed.push_back(p);
                    }
                    EXPECT_TRUE(Within(
                        [&] { return player.NextFilePhase() != engine::NextPhase::kPreparing; }));
                    break;
                }
                case 7: {  // the engine ends the track
                    const bool ends = model.state == MediaPlayer::kPlaying;
                    engines.main->SendEnd();
                    if (ends) {
                        model.state = MediaPlayer::kStopped;
                        model.ready = false;
                        ++model.ends;
                        EXPECT_TRUE(Within([&] { return handled == model.ends; }));
                        EXPECT_EQ(stateInHandler, MediaPlayer::kStopped);
                    } else {
                        QTest::qWait(5);
                    }
                    break;
                }
                case 8: {  // the engine hands over to the next file
                    const bool hands = model.state == MediaPlayer::kPlaying && model.ready;
                    stopInHandler = pick(2) == 0;
                    engines.main->SendHandOver();
                    if (hands) {
                        ++model.changes;
                        model.path = model.hint;
                        model.hint.clear();
                        model.ready = false;
                        if (stopInHandler) model.state = MediaPlayer::kStopped;
                        EXPECT_TRUE(Within([&] { return changed == model.changes; }));
                        EXPECT_EQ(stateInHandler, MediaPlayer::kPlaying);
                    } else {
                        QTest::qWait(5);
                    }
                    stopInHandler = false;
                    break;
                }
                case 9: {  // the engine is killed
                    const bool wasOn = model.state == MediaPlayer::kPlaying;
                    const bool paused = model.state == MediaPlayer::kPaused;
                    StandInEngine* dying = engines.main;
                    dying->Die();
                    // Paused, it stays paused, to load the file again at Play.
                    const auto after =
                        paused ? engine::Phase::kPaused : engine::Phase::kNothingOpen;
                    EXPECT_TRUE(Within(
                        [&] { return engines.main != dying && player.PlaybackPhase() == after; }));
                    model.state = paused ? MediaPlayer::kPaused : MediaPlayer::kNothingOpen;
                    model.reload = paused;
                    model.ready = false;
                    model.hint.clear();
                    if (wasOn) {
                        ++model.ends;
                        EXPECT_TRUE(Within([&] { return handled == model.ends; }));
                        EXPECT_EQ(stateInHandler, MediaPlayer::kNothingOpen);
                    }
                    break;
                }
                case 10: {  // the volume, which a new engine gets too
                    model.volume = -100 * pick(40);
                    player.SetVolume(model.volume);
                    break;
                }
            }
            QTest::qWait(0);
            EXPECT_EQ(player.GetState(), model.state);
            EXPECT_EQ(player.GetFileName(), model.path);
            EXPECT_EQ(handled, model.ends);
            EXPECT_EQ(changed, model.changes);
            EXPECT_EQ(player.NextFilePhase() == engine::NextPhase::kReady, model.ready);
            if (engines.main->Answered() && model.state != MediaPlayer::kNothingOpen) {
                // Sent without waiting: it arrives in a moment.
                EXPECT_TRUE(Within([&] { return engines.main->Volume() == model.volume; }))
                    << "the volume carried over";
            }
            EXPECT_EQ(player.RefusedMoves(), 0);
            if (HasFailure()) return;
        }
    }
}

// The getters never wait for the engine: they read what its replies told, and
// while a track plays the position moves on with the clock. The getters of one
// moment share one request for a fresh reading; a command (or an event) makes the
// next getter ask again.
TEST(EngineModel, GettersNeverWaitAndShareOneRequest) {
    testmedia::TempDir dir;
    const std::string file = dir.File("one.mp3");
    std::ofstream(file) << "stand-in engines never read this";
    Engines engines;
    EngineMediaPlayer player("stand-in",
                             [&](const std::string& sink) { return engines.Launch(sink); });
    player.SetFileName(file);
    EXPECT_EQ(player.GetDuration(), 1000) << "the length the load found";
    EXPECT_EQ(player.GetPosition(), 0) << "a load starts at the start";
    EXPECT_EQ(player.GetPosition(), 0);
    ASSERT_TRUE(Within([&] { return player.GetPosition() == 10; })) << "the reading came";
    EXPECT_EQ(engines.main->StatusRequests(), 1) << "one request for the getters of a moment";

    player.Play();
    EXPECT_NEAR(player.GetPosition(), 10, 0.1) << "Play goes on from there";
    ASSERT_TRUE(Within([&] { return player.GetPosition() >= 20; }));
    const int asked = engines.main->StatusRequests();
    QTest::qWait(300);
    const double later = player.GetPosition();
    EXPECT_GE(later, 20.3) << "playing: carried on with the clock";
    EXPECT_LT(later, 21.5);
    EXPECT_EQ(engines.main->StatusRequests(), asked) << "playing: carried on, not asked";

    // A stopped engine: the getters (and the volume) answer at once all the same,
    // and the request it leaves unanswered ends it as hung; the track ends as one
    // that failed.
    int ends = 0;
    player.OnEndOfStream([&] { ++ends; });
    engines.main->Hang();
    StandInEngine* hung = engines.main;
    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    while (ends == 0 && clock.elapsed() < 5000) {
        QElapsedTimer call;
        call.start();
        player.GetPosition();
        player.GetDuration();
        player.SetVolume(-1000);  // a slider's many changes wait for no reply either
        slowest = std::max(slowest, call.elapsed());
        QTest::qWait(20);
    }
    EXPECT_LT(slowest, 50) << "a call waited for the engine";
    EXPECT_EQ(ends, 1);
    EXPECT_LT(clock.elapsed(), 3000) << "found out within the limit";
    EXPECT_EQ(player.GetState(), MediaPlayer::kNothingOpen);
    EXPECT_NE(engines.main, hung) << "a new engine was started";
}

// An engine that says what it cannot mean is ended as broken while its track
// plays, which ends as one that failed while playing; nothing of what it said
// is shown.
TEST(EngineModel, WhatAnEngineCannotMeanEndsIt) {
    testmedia::TempDir dir;
    const std::string file = dir.File("one.mp3");
    std::ofstream(file) << "stand-in engines never read this";
    struct Case {
        const char* what;
        std::string bytes;
        int flood = 0;
    };
    const Case cases[] = {
        {"a negative time", "position %u 2 -1234.5 -300\n"},
        {"a huge time", "position %u 2 1e300 1e300\n"},
        {"not a number", "position %u 2 nan 300\n"},
        {"beyond the length", "position %u 2 301 300\n"},
        {"an unknown state", "position %u 7 1 300\n"},
        {"a reply of the wrong kind", "device-count %u 2 1\n"},
        {"a reply to no command", "position 4000000000 2 1 300\n"},
        {"an event of a load not made", "ended 4000000000 0\n"},
        {"a second ready message", "ready 2\n" + std::string(engine::BuildId())},
        {"garbage", "\x01\x02 what\n"},
        {"a flood of events", "position %u 2 1 300\n", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engines engines;
        EngineMediaPlayer player("stand-in",
                                 [&](const std::string& sink) { return engines.Launch(sink); });
        int ends = 0;
        int stateAtEnd = -1;
        player.OnEndOfStream([&] {
            ++ends;
            stateAtEnd = player.GetState();
        });
        player.SetFileName(file);
        player.Play();
        ASSERT_TRUE(Within([&] { return player.GetPosition() >= 10; }));
        StandInEngine* broken = engines.main;
        QTest::qWait(1600);  // the reading is old enough to be asked for again
        broken->AnswerStatusWith(c.bytes, c.flood);
        double least = 0;
        double most = 0;
        EXPECT_TRUE(Within([&] {
            const double position = player.GetPosition();
            const double length = player.GetDuration();
            least = std::min({least, position, length});
            most = std::max({most, position, length});
            return ends == 1;
        }));
        EXPECT_EQ(stateAtEnd, MediaPlayer::kNothingOpen);
        EXPECT_TRUE(Within([&] { return broken->Dead(); })) << "the broken engine was ended";
        EXPECT_GE(least, 0);
        EXPECT_LE(most, 1000) << "nothing of what it said was shown";
    }
}

// A file the trial engine dies on just after it found it playable (a decoder's
// thread reached the fatal frame after the preroll) is the file's fault: it never
// reaches the playing engine, and is refused from then on.
TEST(EngineModel, ATrialEngineThatDiesSoonAfterCondemnsTheFile) {
    testmedia::TempDir dir;
    const std::string playing = dir.File("one.mp3"), next = dir.File("late-crash.mp3");
    for (const auto& f : {playing, next}) std::ofstream(f) << "stand-in engines never read this";
    Engines engines;
    EngineMediaPlayer player("stand-in",
                             [&](const std::string& sink) { return engines.Launch(sink); });
    player.SetFileName(playing);
    player.Play();
    player.SetNextFileName(next);
    ASSERT_TRUE(Within([&] { return player.NextFilePhase() != engine::NextPhase::kPreparing; }));
    EXPECT_EQ(player.NextFilePhase(), engine::NextPhase::kNone) << "the file was refused";
    int ends = 0;
    player.OnEndOfStream([&] { ++ends; });
    engines.main->SendHandOver();  // the playing engine has no next file to go on to
    QTest::qWait(50);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
    player.SetNextFileName({});
    player.SetNextFileName(next);
    EXPECT_EQ(player.NextFilePhase(), engine::NextPhase::kNone) << "refused at once the next time";
}

// The real window over an engine that fails it at a load or while the track
// plays: the play command returns at once, the window goes on answering while the
// engine is found out and replaced, and the entry after the one it failed on plays
// (Next passes over what cannot be played, the end of a track that failed starts
// the next), shown as the playing track. Nothing the failing engine said is shown.
TEST(EngineModel, TheWindowNeverWaitsForAFailingEngine) {
    testmedia::TempDir dir;
    const auto file = [&](const char* name) {
        const std::string path = dir.File(name);
        std::ofstream(path) << "stand-in engines never read this";
        return path;
    };
    const std::string first = file("first.mp3"), last = file("last.mp3");
    struct Case {
        const char* what;
        std::vector<std::string> failing;
        int mostMs;            // until the last entry plays
        bool replaced = true;  // the engine failed, not the file
    };
    const Case cases[] = {
        {"an engine that dies in the load", {file("crash.mp3")}, 1000},
        {"a file the engine cannot play", {file("bad.mp3")}, 1000, false},
        {"an engine that hangs in the load", {file("hang.mp3")}, 3500},
        {"two hanging loads in a row", {file("hang1.mp3"), file("hang2.mp3")}, 7000},
        {"an engine late twice from the load on", {file("slow-load.mp3")}, 5500},
        {"an engine late twice once the track plays", {file("slow-play.mp3")}, 5000},
        {"an engine that floods in the load", {file("flood-load.mp3")}, 1000},
        {"an engine that floods while the track plays", {file("flood-play.mp3")}, 1000},
        {"an engine that answers the load with garbage", {file("garbage-load.mp3")}, 1000},
        {"an engine that tells negative times while the track plays",
         {file("garbage-play.mp3")},
         2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engines engines;
        EngineMediaPlayer player("stand-in",
                                 [&](const std::string& sink) { return engines.Launch(sink); });
        FakeDesktop desk;
        frmMain w{player, desk};
        for (const auto& f : c.failing) w.playList.addItem(QString::fromStdString(f));
        w.playList.insertItem(0, QString::fromStdString(first));
        w.playList.addItem(QString::fromStdString(last));
        // The window's own beat: how late its event loop runs a 10 ms timer; and
        // at each beat, what it shows.
        QElapsedTimer beat;
        qint64 longestGap = 0;
        QStringList shown;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, beat.restart());
            w.scrollSetter_Timer();  // the once-a-second tick, at every beat
            for (const Label* l : {&w.lblCurrentTime, &w.lblDurationTime}) {
                if (!shown.contains(l->text())) shown << l->text();
            }
        });
        w.SetListIndex(0);
        w.PlayCommand();
        ASSERT_TRUE(Within([&] { return player.GetState() == MediaPlayer::kPlaying; }));
        QElapsedTimer clock;
        clock.start();
        w.NextCommand();
        const qint64 commandMs = clock.elapsed();
        beat.start();
        ticker.start(10);
        EXPECT_TRUE(mediatest::WaitUntil(
            [&] {
                return player.GetFileName() == last && player.GetState() == MediaPlayer::kPlaying;
            },
            c.mostMs + 2000));
        const qint64 tookMs = clock.elapsed();
        ticker.stop();
        EXPECT_LT(commandMs, 100) << "the Next command waited for the engine";
        EXPECT_LT(longestGap, 100) << "the window stopped answering";
        EXPECT_LT(tookMs, c.mostMs);
        EXPECT_EQ(w.ListIndex(), w.playList.count() - 1);
        EXPECT_TRUE(w.scrollSetter.isActive()) << "the playing display";
        EXPECT_TRUE(w.lblSongInfo.text().contains("last")) << w.lblSongInfo.text().toStdString();
        for (const QString& text : shown) {
            EXPECT_TRUE(text.isEmpty() || (!text.contains('-') && text <= "16:40"))
                << "shown: " << text.toStdString();
        }
        EXPECT_EQ(engines.main != engines.all.front().get(), c.replaced)
            << "the failing engine was replaced";
    }
}

}  // namespace
}  // namespace vesk
