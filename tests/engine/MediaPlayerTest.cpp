// The GStreamer media player control on generated tone files: state codes, positions,
// seeking, durations, awkward paths.
#include <gtest/gtest.h>

#include <QThread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"

namespace vesk {
namespace {

using mediatest::kRealTimeSink;
using mediatest::kToneSeconds;
using mediatest::Tones;
using mediatest::WaitUntil;

constexpr auto kStopped = engine::State::kStopped;
constexpr auto kPaused = engine::State::kPaused;
constexpr auto kPlaying = engine::State::kPlaying;
constexpr auto kNothingOpen = engine::State::kNothingOpen;

bool PlayedToEnd(const GstMediaPlayer& player) {
    return WaitUntil([&] { return player.GetState() != kPlaying; }, 8000);
}

TEST(GstMediaPlayerTest, NothingOpenUntilAFileLoads) {
    GstMediaPlayer player(kRealTimeSink);
    EXPECT_EQ(player.GetState(), kNothingOpen);
    EXPECT_EQ(player.GetFileName(), "");
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_EQ(player.GetDuration(), 0);
    EXPECT_THROW(player.Play(), MediaPlayerError);
    // The window's Stop command and a stray seek run outside any guard: no throw.
    EXPECT_NO_THROW(player.Pause());
    EXPECT_NO_THROW(player.Stop());
    EXPECT_NO_THROW(player.SetPosition(1));
    EXPECT_NO_THROW(player.SetVolume(-2000));
    EXPECT_NO_THROW(player.SetBalance(4000));
    EXPECT_EQ(player.GetState(), kNothingOpen);
}

TEST(GstMediaPlayerTest, StateCodesOnEveryTransition) {
    GstMediaPlayer player(kRealTimeSink);
    player.SetStartOnLoad(false);
    player.SetFileName(Tones().xing);
    EXPECT_EQ(player.GetState(), kStopped) << "loaded, not started";
    player.Pause();
    EXPECT_EQ(player.GetState(), kStopped) << "Pause when stopped changes nothing";
    player.Play();
    EXPECT_EQ(player.GetState(), kPlaying);
    player.Play();
    EXPECT_EQ(player.GetState(), kPlaying);
    player.Pause();
    EXPECT_EQ(player.GetState(), kPaused);
    player.Pause();
    EXPECT_EQ(player.GetState(), kPaused);
    player.Play();
    EXPECT_EQ(player.GetState(), kPlaying);
    player.Stop();
    EXPECT_EQ(player.GetState(), kStopped);
    player.Stop();
    EXPECT_EQ(player.GetState(), kStopped);
    player.Play();
    player.Pause();
    player.Stop();
    EXPECT_EQ(player.GetState(), kStopped) << "Stop from paused";
    player.SetPosition(2.5);
    player.Play();
    ASSERT_TRUE(PlayedToEnd(player));
    EXPECT_EQ(player.GetState(), kStopped) << "played to its end";
    player.Pause();
    EXPECT_EQ(player.GetState(), kStopped);
    player.Play();
    EXPECT_EQ(player.GetState(), kPlaying) << "Play after the end";
    player.Stop();
    player.Stop();
    EXPECT_EQ(player.GetPosition(), 0) << "stopped at its start";
    EXPECT_EQ(player.RefusedMoves(), 0);
}

TEST(GstMediaPlayerTest, StartOnLoadStartsAndLoadingReplacesTheFile) {
    GstMediaPlayer player(kRealTimeSink);
    player.SetStartOnLoad(true);
    player.SetFileName(Tones().xing);
    EXPECT_EQ(player.GetState(), kPlaying);
    ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.2; }));

    player.SetStartOnLoad(false);
    player.SetFileName(Tones().mono48k);
    EXPECT_EQ(player.GetFileName(), Tones().mono48k);
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.GetPosition(), 0);
    mediatest::RunEventLoopFor(200);
    EXPECT_EQ(player.GetPosition(), 0) << "the new file must not be playing";
}

TEST(GstMediaPlayerTest, PauseKeepsThePositionAndPlayResumesThere) {
    GstMediaPlayer player(kRealTimeSink);
    player.SetFileName(Tones().xing);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 0.5; }));
    player.Pause();
    const double paused = player.GetPosition();
    mediatest::RunEventLoopFor(300);
    EXPECT_NEAR(player.GetPosition(), paused, 0.02);
    EXPECT_EQ(player.GetState(), kPaused);

    player.Play();
    mediatest::RunEventLoopFor(100);
    EXPECT_GT(player.GetPosition(), paused);
    EXPECT_LT(player.GetPosition(), paused + 0.4);
}

TEST(GstMediaPlayerTest, PlayAfterStopOrTheEndStartsFromTheBeginning) {
    GstMediaPlayer player(kRealTimeSink);
    player.SetFileName(Tones().xing);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 0.5; }));
    player.Stop();
    EXPECT_EQ(player.GetPosition(), 0);
    player.Play();
    mediatest::RunEventLoopFor(100);
    EXPECT_LT(player.GetPosition(), 0.4);

    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped at the end" : "at the end");
        player.SetPosition(2.8);
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_EQ(player.GetPosition(), player.GetDuration());
        if (stopFirst) {
            player.Stop();
            EXPECT_EQ(player.GetState(), kStopped);
            EXPECT_EQ(player.GetPosition(), 0);
        }
        player.Play();
        mediatest::RunEventLoopFor(100);
        EXPECT_LT(player.GetPosition(), 0.4);
    }
}

// The player's Play after Stop loads the stopped file again, then plays it: it
// plays from its start, whether it was stopped mid-track or after its end, and a
// file changed on disk meanwhile is loaded as the new file it is.
TEST(GstMediaPlayerTest, StoppedFileLoadedAgainPlaysFromItsStart) {
    testmedia::TempDir dir;
    const std::string path = dir.File("again.mp3");
    const std::string shorter =
        testmedia::MakeToneMp3(dir.Path(), "shorter.mp3", {"-b", "128"}, {.seconds = 1.5});
    std::filesystem::copy_file(Tones().xing, path);
    enum class Before { kStoppedMidTrack, kStoppedAtTheEnd, kChangedOnDisk };
    for (const Before before :
         {Before::kStoppedMidTrack, Before::kStoppedAtTheEnd, Before::kChangedOnDisk}) {
        SCOPED_TRACE(static_cast<int>(before));
        GstMediaPlayer player(kRealTimeSink);
        player.SetFileName(path);
        player.Play();
        if (before == Before::kStoppedAtTheEnd) {
            player.SetPosition(2.8);
            ASSERT_TRUE(PlayedToEnd(player));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 0.5; }));
        }
        player.Stop();
        if (before == Before::kChangedOnDisk) {
            QThread::msleep(10);  // a modification time of its own
            std::filesystem::copy_file(shorter, path,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        player.SetFileName(path);
        EXPECT_EQ(player.GetState(), kStopped);
        EXPECT_EQ(player.GetPosition(), 0);
        EXPECT_NEAR(player.GetDuration(), before == Before::kChangedOnDisk ? 1.5 : kToneSeconds,
                    0.1);
        player.Play();
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 0.2; }));
        EXPECT_LT(player.GetPosition(), 0.6) << "from its start";
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_EQ(player.RefusedMoves(), 0);
        std::filesystem::copy_file(Tones().xing, path,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// The player's course, in short: at an end record which file the control holds,
// and stop; at a change to the next file record which one it now holds, and stop
// it at once if told to.
struct Course {
    GstMediaPlayer& player;
    bool stopAtChange = false;
    std::vector<std::string> ends;
    std::vector<std::string> changes;
    void Attach() {
        player.OnEndOfStream([this] {
            ends.push_back(player.GetFileName());
            player.Stop();
        });
        player.OnNextTrack([this] {
            changes.push_back(player.GetFileName());
            if (stopAtChange) player.Stop();
        });
    }
};

// With the next file named, the control opens it as the loaded one runs out and the
// sink plays on into it: the next-track handler runs once the next file is heard,
// with that file playing, and no end is told. That file then ends as files end,
// also after a seek right after the hand-over, and is not played again. Stopped
// at once, it stands at its start.
TEST(GstMediaPlayerTest, HandsOverToTheNextFileWithoutAGap) {
    enum class After { kPlaysToItsEnd, kSeekAtOnce, kStoppedAtOnce };
    for (const After after : {After::kPlaysToItsEnd, After::kSeekAtOnce, After::kStoppedAtOnce}) {
        SCOPED_TRACE(static_cast<int>(after));
        GstMediaPlayer player(kRealTimeSink);
        Course course{player, after == After::kStoppedAtOnce, {}, {}};
        course.Attach();
        player.SetFileName(Tones().xing);
        player.SetNextFileName(Tones().noXing);
        player.Play();
        ASSERT_TRUE(WaitUntil([&] { return !course.changes.empty(); }, 8000));
        EXPECT_EQ(course.changes, std::vector<std::string>{Tones().noXing});
        EXPECT_TRUE(course.ends.empty());
        EXPECT_EQ(player.GetFileName(), Tones().noXing);
        EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.1);
        if (after == After::kStoppedAtOnce) {
            mediatest::RunEventLoopFor(200);
            EXPECT_EQ(player.GetState(), kStopped);
            EXPECT_EQ(player.GetPosition(), 0);
            continue;
        }
        EXPECT_EQ(player.GetState(), kPlaying);
        if (after == After::kSeekAtOnce) {
            player.SetPosition(2.6);
            EXPECT_NEAR(player.GetPosition(), 2.6, 0.01);
        } else {
            mediatest::RunEventLoopFor(200);
            EXPECT_GT(player.GetPosition(), 0.05) << "it plays from its start";
            EXPECT_LT(player.GetPosition(), 1.5);
        }
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_EQ(course.ends, std::vector<std::string>{Tones().noXing});
        mediatest::RunEventLoopFor(500);
        EXPECT_EQ(player.GetState(), kStopped) << "nothing plays it again";
        EXPECT_EQ(course.ends.size(), 1u);
        EXPECT_EQ(course.changes.size(), 1u);
        EXPECT_EQ(player.RefusedMoves(), 0);
    }
}

// A command that reaches the control while the next file is queued (its data read,
// the loaded file still heard) acts on the loaded file, and the hand-over follows
// when that one runs out again.
TEST(GstMediaPlayerTest, CommandWhileTheNextFileIsQueuedActsOnTheLoadedFile) {
    enum class Command { kSeek, kPause, kStop };
    for (const Command command : {Command::kSeek, Command::kPause, Command::kStop}) {
        SCOPED_TRACE(static_cast<int>(command));
        GstMediaPlayer player(kRealTimeSink);
        Course course{player, false, {}, {}};
        course.Attach();
        player.SetFileName(Tones().xing);
        player.SetNextFileName(Tones().noXing);
        player.Play();
        // The engine reads about a second ahead: the next file is queued by now.
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 2.6; }, 8000));
        ASSERT_TRUE(course.changes.empty());
        double here = 0;
        switch (command) {
            case Command::kSeek:
                player.SetPosition(1.0);
                here = 1.0;
                break;
            case Command::kPause:
                player.Pause();
                here = player.GetPosition();
                EXPECT_GE(here, 2.6);
                break;
            case Command::kStop:
                player.Stop();
                break;
        }
        mediatest::RunEventLoopFor(300);
        EXPECT_TRUE(course.changes.empty()) << "the next file is not heard";
        EXPECT_TRUE(course.ends.empty());
        EXPECT_EQ(player.GetFileName(), Tones().xing);
        if (command == Command::kSeek) {
            EXPECT_GT(player.GetPosition(), here);
            EXPECT_LT(player.GetPosition(), here + 1.0);
        } else {
            EXPECT_NEAR(player.GetPosition(), here, 0.02);
            player.Play();
        }
        ASSERT_TRUE(WaitUntil([&] { return !course.changes.empty(); }, 8000));
        EXPECT_EQ(course.changes, std::vector<std::string>{Tones().noXing});
        EXPECT_TRUE(course.ends.empty());
        EXPECT_EQ(player.GetState(), kPlaying);
    }
}

// The next file taken away, or replaced, after the engine has started reading it (in
// the loaded file's last second): the loaded file is heard to its very end, nothing
// of the other is heard, and the control ends as at any end, so that the player
// goes on with what it now wants.
TEST(GstMediaPlayerTest, NextFileTakenAwayOnceQueuedIsNotHeard) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "taken away");
        testmedia::TempDir dir;
        const std::string wav = dir.File("out.wav");
        GstMediaPlayer player(mediatest::RealTimeWavSink(wav));
        std::vector<std::string> ends;
        player.OnEndOfStream([&] { ends.push_back(player.GetFileName()); });
        player.SetFileName(Tones().xing);
        player.SetNextFileName(Tones().noXing);
        player.Play();
        // The engine reads about a second ahead: the next file is queued by now.
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() >= 2.6; }, 8000));
        player.SetNextFileName(replaced ? Tones().id3v2 : std::string());
        ASSERT_TRUE(WaitUntil([&] { return !ends.empty(); }, 3000));
        EXPECT_EQ(ends, std::vector<std::string>{Tones().xing});
        EXPECT_EQ(player.GetState(), kStopped);
        EXPECT_EQ(player.GetPosition(), player.GetDuration());
        mediatest::RunEventLoopFor(300);
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_EQ(testmedia::ReadWav(wav).channels.at(0).size(), 3u * 44100)
            << "the loaded file whole, and nothing of the next";
    }
}

// A next file that cannot be opened, or holds no MPEG audio, is not queued: the
// loaded file ends as files end, and the player's own load deals with the next.
TEST(GstMediaPlayerTest, NextFileThatCannotBeQueuedLeavesAnOrdinaryEnd) {
    const testmedia::TempDir dir;
    const std::string garbage = (std::filesystem::path(dir.Path()) / "garbage.mp3").string();
    std::ofstream(garbage) << std::string(20000, 'x');
    const std::string missing = (std::filesystem::path(dir.Path()) / "gone.mp3").string();
    for (const std::string& next : {garbage, missing, dir.Path()}) {
        SCOPED_TRACE(next);
        GstMediaPlayer player(kRealTimeSink);
        Course course{player, false, {}, {}};
        course.Attach();
        player.SetFileName(Tones().xing);
        player.SetNextFileName(next);
        player.SetPosition(2.0);
        player.Play();
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_EQ(course.ends, std::vector<std::string>{Tones().xing});
        EXPECT_EQ(player.GetState(), kStopped);
    }
}

// The end of stream reaches its handler once per end, as the stream ends, with the
// control already at its end; the handler may load and start the next file right
// there, as the player's auto-advance does. Stop, seeks and loads call nothing.
TEST(GstMediaPlayerTest, EndOfStreamCallsTheHandlerOncePerEnd) {
    GstMediaPlayer player(kRealTimeSink);
    std::vector<std::pair<engine::State, double>> ends;  // state, position less duration
    player.OnEndOfStream([&] {
        ends.emplace_back(player.GetState(), player.GetPosition() - player.GetDuration());
        if (ends.size() == 1) {
            player.SetFileName(Tones().noXing);
            player.SetPosition(2.7);
            player.Play();
        }
    });
    player.SetFileName(Tones().xing);
    player.SetPosition(2.7);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return ends.size() == 2; }, 8000));
    EXPECT_EQ(ends,
              (std::vector<std::pair<engine::State, double>>{{kStopped, 0.0}, {kStopped, 0.0}}));

    player.Play();
    mediatest::RunEventLoopFor(100);
    player.SetPosition(1);
    player.Stop();
    player.SetFileName(Tones().xing);
    player.Play();
    mediatest::RunEventLoopFor(200);
    player.Stop();
    mediatest::RunEventLoopFor(100);
    EXPECT_EQ(ends.size(), 2u);
}

// Seeking lands on the second asked for in every state, leaves the state alone, and
// playing carries on from there.
TEST(GstMediaPlayerTest, SeekInEachState) {
    struct Case {
        const char* name;
        void (*prepare)(GstMediaPlayer&);
    };
    const Case cases[] = {
        {"loaded", [](GstMediaPlayer&) {}},
        {"playing", [](GstMediaPlayer& p) { p.Play(); }},
        {"paused",
         [](GstMediaPlayer& p) {
             p.Play();
             mediatest::RunEventLoopFor(100);
             p.Pause();
         }},
        {"stopped",
         [](GstMediaPlayer& p) {
             p.Play();
             mediatest::RunEventLoopFor(100);
             p.Stop();
         }},
        {"at the end",
         [](GstMediaPlayer& p) {
             p.SetPosition(2.9);
             p.Play();
             PlayedToEnd(p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GstMediaPlayer player(kRealTimeSink);
        player.SetFileName(Tones().xing);
        c.prepare(player);
        const auto state = player.GetState();
        player.SetPosition(1);
        EXPECT_NEAR(player.GetPosition(), 1.0, 0.05) << "right after the call";
        EXPECT_EQ(player.GetState(), state);
        if (state != kPlaying) {
            mediatest::RunEventLoopFor(150);
            EXPECT_NEAR(player.GetPosition(), 1.0, 0.02) << "settled";
            player.Play();
        }
        mediatest::RunEventLoopFor(200);
        EXPECT_GT(player.GetPosition(), 1.05);
        EXPECT_LT(player.GetPosition(), 1.5);
    }
}

// The end of the stream arrives as a message that waits for the event loop. A Stop
// or a seek made before it is delivered has started the stream over: the late
// message must not end the track.
TEST(GstMediaPlayerTest, EndMessageOvertakenByStopOrSeek) {
    const struct {
        const char* name;
        void (*act)(GstMediaPlayer&);
        engine::State state;
        double position;
    } cases[] = {
        {"Stop", [](GstMediaPlayer& p) { p.Stop(); }, kStopped, 0.0},
        {"seek", [](GstMediaPlayer& p) { p.SetPosition(1); }, kPlaying, 1.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GstMediaPlayer player(kRealTimeSink);
        int ends = 0;
        player.OnEndOfStream([&] { ++ends; });
        player.SetFileName(Tones().xing);
        player.SetPosition(2.9);
        player.Play();
        QThread::msleep(400);  // the stream ends meanwhile; its message waits
        c.act(player);
        mediatest::RunEventLoopFor(100);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(player.GetState(), c.state);
        EXPECT_NEAR(player.GetPosition(), c.position, 0.1);
    }
}

// What comes out after a seek starts at the second asked for, not at the frame or
// the key point before it.
TEST(GstMediaPlayerTest, SeekIsAccurateInTheOutput) {
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    const auto outputFrom = [&](int second) {
        GstMediaPlayer player(mediatest::WavSink(wav));
        player.SetFileName(Tones().noXing);
        if (second > 0) player.SetPosition(second);
        player.Play();
        EXPECT_TRUE(PlayedToEnd(player));
        return testmedia::ReadWav(wav).Seconds();
    };
    const double whole = outputFrom(0);
    for (const int second : {1, 2}) {
        SCOPED_TRACE(second);
        EXPECT_NEAR(outputFrom(second), whole - second, 0.005);
    }
}

TEST(GstMediaPlayerTest, SeekOutsideTheTrackIsClamped) {
    GstMediaPlayer player(kRealTimeSink);
    player.SetFileName(Tones().xing);
    player.SetPosition(-5);
    EXPECT_EQ(player.GetPosition(), 0);
    player.SetPosition(std::nan(""));
    EXPECT_EQ(player.GetPosition(), 0);
    player.SetPosition(100);
    EXPECT_LE(player.GetPosition(), player.GetDuration());
    player.Play();
    ASSERT_TRUE(PlayedToEnd(player));
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.GetPosition(), player.GetDuration());
}

// Each file plays to its end through a WAV writer: the duration is right as soon as
// the file is loaded (also without an Xing/Info frame), the whole tone comes out,
// and at the end the position reads as the duration.
TEST(GstMediaPlayerTest, DurationKnownAtLoadAndPositionEqualsItAtTheEnd) {
    const struct {
        const char* name;
        std::string path;
        int rate;
    } files[] = {
        {"Xing frame", Tones().xing, 44100},
        {"no Xing frame", Tones().noXing, 44100},
        {"ID3v2 tag", Tones().id3v2, 44100},
        {"48 kHz mono", Tones().mono48k, 48000},
    };
    testmedia::TempDir out;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string wav = out.File("out.wav");
        GstMediaPlayer player(mediatest::WavSink(wav));
        player.SetFileName(file.path);
        EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.5) << "right after loading";
        player.Play();
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_EQ(player.GetState(), kStopped);
        EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.5) << "after playing";
        EXPECT_EQ(player.GetPosition(), player.GetDuration());
        const auto output = testmedia::ReadWav(wav);
        EXPECT_EQ(output.rate, file.rate);
        EXPECT_NEAR(output.Seconds(), kToneSeconds, 0.1);
    }
}

// Without an Xing/Info frame the length comes from the frames: the tags at either
// end are no audio, and the MPEG version sets the tables and the samples per frame.
// Free-format files say no bitrate at all, and GStreamer gives them no length.
TEST(GstMediaPlayerTest, LengthWithoutXingFrame) {
    testmedia::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> lame;
        testmedia::Tone tone;
    } files[] = {
        {"ID3v2 tag with 200 KB of padding",
         {"-b", "128", "--cbr", "-t", "--id3v2-only", "--pad-id3v2-size", "200000"},
         {}},
        {"ID3v1 tag", {"-b", "128", "--cbr", "-t", "--id3v1-only", "--tt", "Title"}, {}},
        {"MPEG-2, 22.05 kHz, 32 kbit/s",
         {"-b", "32", "--cbr", "-t", "--resample", "22.05"},
         {.seconds = 3, .rate = 22050, .channels = 2}},
        {"MPEG-1 layer III at 320 kbit/s", {"-b", "320", "--cbr", "-t"}, {}},
        // No bitrate in any header: the frames' spacing tells their length.
        {"free format, 400 kbit/s", {"--freeformat", "-b", "400"}, {}},
        {"free format, MPEG-2 mono",
         {"--freeformat", "-b", "96", "-m", "m", "--resample", "22.05"},
         {.seconds = 3, .rate = 22050, .channels = 1}},
    };
    int n = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path =
            testmedia::MakeToneMp3(dir.Path(), std::to_string(n++) + ".mp3", file.lame, file.tone);
        GstMediaPlayer player(kRealTimeSink);
        player.SetFileName(path);
        EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.5);
    }
}

// Near-silence for a second, then loud noise: a variable-bitrate encoder starts at
// its lowest bitrate and then climbs, so a length guessed from the first frame's
// bitrate is far off.
std::string QuietThenNoiseWav(const testmedia::TempDir& dir, int seconds) {
    const std::string quiet = dir.File("quiet.wav");
    const std::string noise = dir.File("noise.wav");
    const std::string both = dir.File("both" + std::to_string(seconds) + ".wav");
    auto sox = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "sox");
        if (testmedia::RunProgram(args) != 0) throw std::runtime_error("sox failed");
    };
    sox({"-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth", "1", "sine", "440", "gain",
         "-70"});
    sox({"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", std::to_string(seconds - 1),
         "whitenoise", "gain", "-6"});
    sox({quiet, noise, both});
    return both;
}

// The length reported right after loading, and the length of what then plays, for
// constant and variable bitrates, with and without an Xing/Info frame (lame -t
// leaves it out): GStreamer alone knows no length for the constant ones without it
// and guesses a variable one from its first, lowest bitrate.
TEST(GstMediaPlayerTest, LengthRightAfterLoading) {
    testmedia::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> lame;
    } encodings[] = {
        {"CBR with Info frame", {"-b", "128", "--cbr"}},
        {"CBR without", {"-b", "128", "--cbr", "-t"}},
        {"VBR with Xing frame", {"-V", "2"}},
        {"VBR without", {"-V", "2", "-t"}},
    };
    const std::string out = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(out));
    for (const int seconds : {10, 40}) {
        const std::string wav = QuietThenNoiseWav(dir, seconds);
        for (const auto& encoding : encodings) {
            SCOPED_TRACE(std::string(encoding.name) + ", " + std::to_string(seconds) + " s");
            const std::string mp3 = dir.File("file.mp3");
            testmedia::EncodeMp3(wav, mp3, encoding.lame);
            player.SetFileName(mp3);
            EXPECT_NEAR(player.GetDuration(), seconds, 0.1);
            if (seconds > 10) continue;  // what plays agrees on the short ones already
            player.Play();
            ASSERT_TRUE(PlayedToEnd(player));
            EXPECT_NEAR(testmedia::ReadWav(out).Seconds(), player.GetDuration(), 0.1);
            EXPECT_EQ(player.GetPosition(), player.GetDuration());
        }
    }
}

// Two seconds of tone with 70 KB of damage between them: the count stops at the
// damage, the engine finds the second second and plays it, and the length grows to
// what has played, so the position never stands still at the end of the first.
TEST(GstMediaPlayerTest, LengthGrowsWhenTheEnginePlaysPastTheCount) {
    testmedia::TempDir dir;
    const std::string second = testmedia::MakeToneMp3(dir.Path(), "second.mp3",
                                                      {"-b", "128", "--cbr", "-t"}, {.seconds = 1});
    std::ifstream in(second, std::ios::binary);
    const std::string tone{std::istreambuf_iterator<char>(in), {}};
    const std::string path = dir.File("damaged.mp3");
    std::ofstream(path, std::ios::binary) << tone << std::string(70000, 'x') << tone;
    for (const bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "polled while it plays" : "at the end only");
        const std::string wav = dir.File("out.wav");
        GstMediaPlayer player(realTime ? mediatest::RealTimeWavSink(wav) : mediatest::WavSink(wav));
        player.SetFileName(path);
        EXPECT_NEAR(player.GetDuration(), 1, 0.1) << "the count stops at the damage";
        player.Play();
        double last = 0;
        EXPECT_TRUE(WaitUntil([&] {
            const double position = player.GetPosition();
            EXPECT_GE(position, last);
            EXPECT_LE(position, player.GetDuration());
            last = position;
            return player.GetState() != kPlaying;
        }));
        const double played = testmedia::ReadWav(wav).Seconds();
        EXPECT_GT(played, 1.8);
        EXPECT_NEAR(player.GetDuration(), played, 0.1);
        EXPECT_EQ(player.GetPosition(), player.GetDuration());
    }
}

// The URI is built from the bytes of the path: characters that mean something in a
// URI, non-ASCII text and bytes that are not UTF-8 all play.
TEST(GstMediaPlayerTest, AwkwardPathsPlay) {
    const char* names[] = {
        "with space.mp3",  "hash#1.mp3",          "100%.mp3",         "what?.mp3", "a&b;c=d.mp3",
        "caf\xc3\xa9.mp3", "latin1-\xe9\xff.mp3", "\xe2\x99\xab.mp3",
    };
    testmedia::TempDir dir;
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    for (const char* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        const std::string path = dir.File(name);
        std::filesystem::copy_file(Tones().xing, path);
        player.SetFileName(path);
        EXPECT_EQ(player.GetFileName(), path);
        EXPECT_EQ(player.GetState(), kStopped);
        player.Play();
        ASSERT_TRUE(PlayedToEnd(player));
        EXPECT_NEAR(testmedia::ReadWav(wav).Seconds(), kToneSeconds, 0.1);
    }
}

TEST(GstMediaPlayerTest, RelativePathPlaysAndIsReportedAsGiven) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Tones().dir.Path());
    GstMediaPlayer player(kRealTimeSink);
    EXPECT_NO_THROW(player.SetFileName("xing.mp3"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(player.GetFileName(), "xing.mp3");
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.5);
}

}  // namespace
}  // namespace vesk
