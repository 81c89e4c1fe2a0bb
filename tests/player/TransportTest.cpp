// Pause, Stop, Next and Previous, the position tick, seeking and the end of a
// track, over the fake control with the ticks driven by hand.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmID3Tag.h"
#include "frmMain.h"

namespace vesk {
namespace {

using Calls = std::vector<std::string>;

// The fake control, knowing each file's length as the real one does once it
// has loaded it, and able to answer successive position reads differently.
class ScriptedPlayer : public FakeMediaPlayer {
public:
    // Seconds by path. A path without an entry, such as /m/gone.mp3, leaves the duration as the
    // base class has it.
    std::map<std::string, double> lengths;
    // Mutable because GetPosition is const but takes each answer off the front.
    mutable std::deque<double> positionReads;

    // The base class goes first, so that a length found in the map is the last thing written to
    // duration.
    void SetFileName(const std::string& path) override {
        FakeMediaPlayer::SetFileName(path);
        auto it = lengths.find(path);
        if (it != lengths.end()) duration = it->second;
    }
    // Queued reads are used up one per call, in order. Once they run out, the fake's own position
    // answers again, so a queue must hold as many values as the code under test reads.
    double GetPosition() const override {
        if (positionReads.empty()) return FakeMediaPlayer::GetPosition();
        const double p = positionReads.front();
        positionReads.pop_front();
        return p;
    }
};

// A snapshot of the display that can be compared as a whole, at any moment and not just when idle.
// It is filled by position, in kIdle, in Shown and in the tests, so the order of the fields
// matters: two strings swapped would still compile. Note that the duration stands before the
// current time.
struct Idle {
    std::string songInfo, bitrate, frequency, mode, duration, current, songName, artist;
    int seekValue = 0;
    bool seekEnabled = false, timerOn = false;
    // Defaulted, so a field added above takes part in the comparison without further work.
    bool operator==(const Idle&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Idle.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Idle& d, std::ostream* os) {
    *os << "{'" << d.songInfo << "' '" << d.bitrate << "' '" << d.frequency << "' '" << d.mode
        << "' dur '" << d.duration << "' cur '" << d.current << "' '" << d.songName << "' '"
        << d.artist << "' seek " << d.seekValue << (d.seekEnabled ? " on" : " off")
        << (d.timerOn ? " timer on" : " timer off") << "}";
}

// The bar's maximum is not part of the snapshot, because Stop leaves it as it was; the Stop test
// checks it separately.
const Idle kIdle{"", "", "", "", "00:00", "00:00", "", "", 0, false, false};

// The members are public because the rows of the tables below reach them from lambdas and free
// functions through a Transport&.
class Transport : public ::testing::Test {
public:
    ScriptedPlayer player;
    FakeDesktop desk;
    // Declared after player and desk, so that the window is destroyed before the two objects it
    // was given.
    std::unique_ptr<frmMain> w;
    int seekChanges = 0;

    // Also called by hand in the Next and Previous test, which needs a fresh window for each run.
    // Such a caller resets w first.
    void SetUp() override {
        // Chosen for the rounding and the limits: 200 s reads 03:20, 40000 is beyond a 16-bit
        // number, and 0 stands for a length the engine does not know.
        player.lengths = {{"/m/a.mp3", 200},    {"/m/b.mp3", 180},      {"/m/c.mp3", 240},
                          {"/m/long.mp3", 300}, {"/m/huge.mp3", 40000}, {"/m/unknown.mp3", 0}};
        // With both readers replaced, the title, the artist and the header figures follow from the
        // path alone and not from the contents of a file.
        TrackFactsReaders readers;
        // Every file has a tag whose title is its name, but the one that is gone.
        readers.readID3Tag = [](const std::string& path) {
            TagInfo t;
            // The early return leaves title and artist at their defaults. The status set here is
            // the text the PassOver table expects for this file.
            if (path == "/m/gone.mp3") {
                t.status = kStatusNotFound;
                return t;
            }
            // The directory and the last suffix go: "/m/a.mp3" gives "a", hence the song line
            // "Artist - a" in the tests.
            t.title = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
            t.artist = "Artist";
            return t;
        };
        readers.readMP3Header = [](const std::string&) {
            return std::optional<HeaderInfo>(HeaderInfo{"128", "44100", "Stereo"});
        };
        w = std::make_unique<frmMain>(player, desk, nullptr, QString(), readers);
        // The slider belongs to the window, so this connection ends with it and each SetUp makes a
        // new one.
        QObject::connect(&w->scrollPos, &Slider::Change, [this] { ++seekChanges; });
    }

    // Puts the full path into the list widget as the entry's text. The order given is the order of
    // the indexes, starting from 0.
    void Fill(const std::vector<std::string>& paths) {
        for (const auto& p : paths) w->playList.addItem(QString::fromStdString(p));
    }
    // The load this causes is recorded in player.calls, so a test that compares the calls of a
    // later step runs Forget in between.
    void Start(int index) {
        w->SetListIndex(index);
        w->PlayCommand();
    }
    // The position has to be set before the slot runs, since the slot reads it at once. Calling
    // the slot directly spares the test any waiting for the timer. Values left in positionReads
    // would hide the position given here.
    void Tick(double position) {
        player.position = position;
        w->scrollSetter_Timer();
    }
    // Clears the records only: the selection, the display and the control's state stay. The
    // desktop's beeps are not reset either, so a test that counts them takes a difference.
    void Forget() {
        player.calls.clear();
        desk.messages.clear();
        seekChanges = 0;
    }
    // The values are listed in the order of Idle's fields. lblSongName and lblArtist are strings
    // of the window, not widgets, and so are read without text().
    Idle Shown() const {
        auto s = [](const QString& q) { return q.toStdString(); };
        return {s(w->lblSongInfo.text()),
                s(w->txtBiteRate.text()),
                s(w->txtFrequency.text()),
                s(w->txtMode.text()),
                s(w->lblDurationTime.text()),
                s(w->lblCurrentTime.text()),
                s(w->lblSongName),
                s(w->lblArtist),
                w->scrollPos.value(),
                w->scrollPos.isEnabled(),
                w->scrollSetter.isActive()};
    }
    // A user's drag of the thumb through `through`, let go at the last: what
    // the mouse does to the slider, without the pixels.
    void Drag(std::initializer_list<int> through) {
        // The slider has to be down before it moves: Qt emits sliderMoved from setSliderPosition
        // only in that state.
        w->scrollPos.setSliderDown(true);
        for (int at : through) w->scrollPos.setSliderPosition(at);
        // Letting go emits sliderReleased. Qt also brings the value to the position here if the
        // two still differ.
        w->scrollPos.setSliderDown(false);
    }
};

Calls Load(const std::string& path) {
    return {"SetStartOnLoad(false)", "SetFileName(" + path + ")", "Play"};
}
// The files the calls loaded, in turn.
std::vector<std::string> FilesLoaded(const Calls& calls) {
    std::vector<std::string> files;
    for (const std::string& call : calls)
        if (call.starts_with("SetFileName(")) files.push_back(call.substr(12, call.size() - 13));
    return files;
}
Calls Then(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------
// Pause

TEST_F(Transport, PauseTogglesByTheControlsStateAndTouchesNothingElse) {
    // state is what the control is put into before the press, call the one call expected, and
    // stateAfter what the fake must then report.
    struct Row {
        const char* name;
        int state;
        const char* call;
        int stateAfter;
    };
    const Row rows[] = {
        {"playing pauses", MediaPlayer::kPlaying, "Pause", MediaPlayer::kPaused},
        {"paused resumes", MediaPlayer::kPaused, "Play", MediaPlayer::kPlaying},
        {"stopped still gets Pause", MediaPlayer::kStopped, "Pause", MediaPlayer::kStopped},
        {"nothing loaded still gets Pause", MediaPlayer::kNothingOpen, "Pause",
         MediaPlayer::kNothingOpen},
    };
    Fill({"/m/a.mp3", "/m/b.mp3"});
    Start(0);
    // Gives the display figures other than the idle ones (00:30 and a bar at 30), so that a press
    // which reset something would show.
    Tick(30);
    for (const Row& r : rows) {
        for (bool menu : {false, true}) {
            // Set again for each run, because the run before has changed it: after the button has
            // paused the playing control, the menu run needs it playing once more.
            player.state = r.state;
            const Idle before = Shown();
            Forget();
            if (menu)
                w->mnuPause.trigger();
            else
                QTest::mouseClick(&w->cmdPause, Qt::LeftButton);
            EXPECT_EQ(player.calls, Calls{r.call}) << r.name << (menu ? " (menu)" : "");
            EXPECT_EQ(player.state, r.stateAfter) << r.name;
            EXPECT_EQ(Shown(), before) << r.name;
            EXPECT_EQ(w->ListIndex(), 0) << r.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Stop

TEST_F(Transport, StopLeavesTheIdleDisplayAndItsMirrors) {
    Fill({"/m/a.mp3", "/m/b.mp3"});
    Start(1);
    Tick(50);
    // The bar must stand away from 0 here. Otherwise the reset to 0 inside Stop would be no
    // change, the probe below would not run, and atChange would prove nothing.
    ASSERT_EQ(w->scrollPos.value(), 50);
    Forget();

    // Step 4's write of 0 raises Change inside Stop: by then the song line is
    // empty, the control stopped and the timer off, and the labels of steps
    // 6 to 12 still show the track.
    Idle atChange;
    Calls callsAtChange;
    auto probe = QObject::connect(&w->scrollPos, &Slider::Change, [&] {
        atChange = Shown();
        callsAtChange = player.calls;
    });
    QTest::mouseClick(&w->cmdStop, Qt::LeftButton);
    // Disconnected so that the snapshot remains the one from the first Stop for the rest of the
    // test.
    QObject::disconnect(probe);
    // The track b is 180 s long, hence 03:00, and the tick at 50 gave 00:50. The bar already reads
    // 0 but is still enabled, as it is disabled only after the write.
    EXPECT_EQ(atChange, (Idle{"", "128", "44100", "Stereo", "03:00", "00:50", "b", "Artist", 0,
                              true, false}));
    EXPECT_EQ(callsAtChange, Calls{"Stop"});
    EXPECT_EQ(seekChanges, 1);

    EXPECT_EQ(Shown(), kIdle);
    EXPECT_EQ(player.calls, Calls{"Stop"}) << "the nested rule did nothing";
    EXPECT_EQ(w->ListIndex(), 1) << "the selection stays";
    EXPECT_EQ(w->scrollPos.maximum(), 180) << "the maximum stays";
    // The tag window repeats the length, bitrate, frequency and mode of the playing track, and
    // Stop clears these with the main window's. What came from the file's tag is left alone.
    frmID3Tag& t = w->ID3Tag();
    EXPECT_EQ(t.txtLength.text(), "00:00");
    EXPECT_EQ(t.txtBiterate.text(), "");
    EXPECT_EQ(t.txtFreq.text(), "");
    EXPECT_EQ(t.txtMode.text(), "");
    EXPECT_EQ(t.txtTitle.text(), "b") << "the tag fields stay";

    // Again, from the menu: the same display, and the bar raises nothing now.
    Forget();
    w->mnuStop.trigger();
    EXPECT_EQ(Shown(), kIdle);
    EXPECT_EQ(player.calls, Calls{"Stop"});
    // Writing 0 over a value of 0 is no change to the slider, so no signal follows.
    EXPECT_EQ(seekChanges, 0);

    // The next play loads the selected entry afresh.
    Forget();
    w->PlayCommand();
    EXPECT_EQ(player.calls, Load("/m/b.mp3"));
}

// ---------------------------------------------------------------------------
// Next and Previous

TEST_F(Transport, NextAndPreviousWrapAndHandOverToThePlayCommand) {
    // entries is how many of the three files go into the list, and selected the index set just
    // before the command, with -1 for none.
    struct Row {
        const char* name;
        int entries;
        int selected;
        bool paused;
        bool next;  // else Previous
        int selectedAfter;
        Calls calls;
        bool warned;
    };
    // The step is taken from the selection and wraps: with three entries, next from 2 or from -1
    // gives 0, and previous from 0 or -1 gives 2. While paused the selection still moves, but the
    // only call is Play, so the paused track goes on and the newly selected one is not loaded. On
    // an empty list the selection stays at -1.
    const Row rows[] = {
        {"next after the last is the first", 3, 2, false, true, 0, Load("/m/a.mp3"), false},
        {"next with none is the first", 3, -1, false, true, 0, Load("/m/a.mp3"), false},
        {"next goes one on", 3, 0, false, true, 1, Load("/m/b.mp3"), false},
        {"previous before the first is the last", 3, 0, false, false, 2, Load("/m/c.mp3"), false},
        {"previous with none is the last", 3, -1, false, false, 2, Load("/m/c.mp3"), false},
        {"previous goes one back", 3, 2, false, false, 1, Load("/m/b.mp3"), false},
        {"next on a single entry starts it over", 1, 0, false, true, 0, Load("/m/a.mp3"), false},
        {"previous on a single entry starts it over", 1, 0, false, false, 0, Load("/m/a.mp3"),
         false},
        {"next while paused only resumes", 3, 0, true, true, 1, {"Play"}, false},
        {"previous while paused only resumes", 3, 0, true, false, 2, {"Play"}, false},
        {"next on an empty list warns", 0, -1, false, true, -1, {"Stop"}, true},
        {"previous on an empty list warns", 0, -1, false, false, -1, {"Stop"}, true},
    };
    const std::vector<std::string> files = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    for (const Row& r : rows) {
        for (bool menu : {false, true}) {
            // The window goes before the player and the desktop it was given are overwritten, so
            // that it never sees them change beneath it.
            w.reset();
            // Replaces the contents in place, including the lengths, which stay empty until SetUp
            // fills them again.
            player = ScriptedPlayer();
            desk = FakeDesktop();
            SetUp();
            Fill(std::vector<std::string>(files.begin(), files.begin() + r.entries));
            // An empty list has nothing to start. Otherwise a track is already playing when the
            // command comes, which shows that next and previous load anew unless it is paused.
            if (r.entries > 0) {
                Start(0);
                if (r.paused) player.Pause();
            }
            // Has to follow Start, which selects entry 0 itself. From here the selected entry can
            // differ from the playing one.
            w->SetListIndex(r.selected);
            Forget();
            if (r.next)
                menu ? w->mnuNext.trigger() : QTest::mouseClick(&w->cmdNext, Qt::LeftButton);
            else
                menu ? w->mnuPrevious.trigger()
                     : QTest::mouseClick(&w->cmdPrevious, Qt::LeftButton);
            const std::string name = std::string(r.name) + (menu ? " (menu)" : "");
            EXPECT_EQ(w->ListIndex(), r.selectedAfter) << name;
            EXPECT_EQ(player.calls, r.calls) << name;
            EXPECT_EQ(desk.messages.size(), r.warned ? 1u : 0u) << name;
            EXPECT_EQ(w->playList.count(), r.entries) << name;
        }
    }
}

// ---------------------------------------------------------------------------
// The tick, the seek and the end of a track

TEST_F(Transport, TickShowsTheTimeThenSetsTheEndThenTheValueFromFreshReads) {
    Fill({"/m/a.mp3", "/m/b.mp3"});
    Start(0);
    // The first tick, far into the track: had the value gone in before the
    // new maximum (100 from start-up), it would have stopped at that end.
    player.positionReads = {150.4, 151.6};
    // Called directly because Tick would only set a position that the queued reads hide. The slot
    // reads twice: 150.4 rounds to 150 and reads 02:30, and 151.6 rounds to 152 for the bar.
    w->scrollSetter_Timer();
    EXPECT_EQ(w->lblCurrentTime.text(), "02:30") << "from the first read";
    EXPECT_EQ(w->scrollPos.maximum(), 200);
    EXPECT_EQ(w->scrollPos.value(), 152) << "from the second read";
    EXPECT_EQ(player.calls, Load("/m/a.mp3")) << "nothing ended";
}

// One way for a track to end, or not to. The calls made by arrange are forgotten before act runs,
// so the list holds those of act alone. arrange may be null; act may not.
struct EndRow {
    const char* name;
    std::function<void(Transport&)> arrange;  // after a.mp3 of a, b, c has played to 10 s
    std::function<void(Transport&)> act;
    Calls calls;  // on the control during act
    int selectedAfter;
    std::string songInfoAfter;  // "" with the idle display
};

void PrintTo(const EndRow& row, std::ostream* os) { *os << row.name; }

// Taking the parameter through WithParamInterface lets the plain Transport tests share the same
// fixture without being parameterised.
class EndOfTrack : public Transport, public ::testing::WithParamInterface<EndRow> {};

TEST_P(EndOfTrack, Table) {
    const EndRow& row = GetParam();
    Fill({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    Start(0);
    Tick(10);
    // A std::function made from nullptr is empty and tests as false; calling it would throw.
    if (row.arrange) row.arrange(*this);
    Forget();
    row.act(*this);
    EXPECT_EQ(player.calls, row.calls);
    EXPECT_EQ(w->ListIndex(), row.selectedAfter);
    EXPECT_EQ(w->lblSongInfo.text().toStdString(), row.songInfoAfter);
    // An empty song line stands for a stopped player, so the whole display is compared and not
    // just that line.
    if (row.songInfoAfter.empty()) {
        EXPECT_EQ(Shown(), kIdle);
    }
}

// An end moves on with one Stop and then a full load. When there is no entry to move on to, the
// rows below expect a second Stop in place of the load.
const Calls kAdvanceToB = Then({"Stop"}, Load("/m/b.mp3"));

INSTANTIATE_TEST_SUITE_P(
    Table, EndOfTrack,
    ::testing::Values(
        EndRow{"EndOfStreamAdvancesAtOnce", [](Transport& t) { t.Tick(199.5); },
               [](Transport& t) { t.player.EndStream(); }, kAdvanceToB, 1, "Artist - b"},
        EndRow{"JustShortOfItPlaysOn",
               nullptr,
               [](Transport& t) { t.Tick(198.5); },
               {},
               0,
               "Artist - a"},
        EndRow{"LastEntryRunsStop",
               [](Transport& t) { t.Start(2); },
               [](Transport& t) { t.player.EndStream(); },
               {"Stop", "Stop"},
               2,
               ""},
        EndRow{"PlaylistClearedWhilePlayingRunsStop",
               [](Transport& t) { t.w->playList.clear(); },
               [](Transport& t) { t.player.EndStream(); },
               {"Stop", "Stop"},
               -1,
               ""},
        EndRow{"PlayingEntryRemovedStartsTheFirst",
               [](Transport& t) {
                   delete t.w->playList.takeItem(0);
                   t.w->SetListIndex(-1);
               },
               [](Transport& t) { t.player.EndStream(); }, kAdvanceToB, 0, "Artist - b"},
        EndRow{"ClickOnAnotherEntryAdvancesFromIt", [](Transport& t) { t.w->SetListIndex(1); },
               [](Transport& t) { t.player.EndStream(); }, Then({"Stop"}, Load("/m/c.mp3")), 2,
               "Artist - c"},
        EndRow{"DragTo95SeeksOnTheWayAndNothingMoreAtTheRelease",
               nullptr,
               [](Transport& t) {
                   t.Drag({40, 80, 95});
               },
               {"SetPosition(40)", "SetPosition(80)", "SetPosition(95)"},
               0,
               "Artist - a"},
        EndRow{"TickWhileTheThumbIsHeldDoesNotSeek",
               nullptr,
               [](Transport& t) {
                   t.w->scrollPos.setSliderDown(true);
                   t.w->scrollPos.setSliderPosition(120);
                   t.Tick(30);
                   t.w->scrollPos.setSliderDown(false);
               },
               {"SetPosition(120)"},
               0,
               "Artist - a"},
        EndRow{"DragToTheEndSeeksThereAndStartsTheNext", nullptr,
               [](Transport& t) { t.Drag({200}); }, Then({"SetPosition(200)"}, kAdvanceToB), 1,
               "Artist - b"},
        // A seek to the very end may lose the end of stream: standing there
        // for a tick ends the track.
        EndRow{"SeekedTrackStandingAtItsEndForATickEndsUntold",
               [](Transport& t) {
                   t.w->SeekTo(199.8);
                   t.Tick(200);
               },
               [](Transport& t) { t.Tick(200); }, kAdvanceToB, 1, "Artist - b"},
        // Without a seek the figures may stand at a length the engine got
        // wrong (a few false frames in PCM data named .mp3) while it plays on.
        EndRow{"UnseekedTrackStandingAtItsEndPlaysOnToItsEndOfStream",
               [](Transport& t) { t.Tick(200); },
               [](Transport& t) {
                   for (int i = 0; i < 3; ++i) t.Tick(200);
                   EXPECT_TRUE(t.player.calls.empty()) << "ended by the standing figures";
                   t.player.EndStream();
               },
               kAdvanceToB, 1, "Artist - b"},
        EndRow{"ArrowClickOntoTheEndStartsTheNext", [](Transport& t) { t.Tick(199.4); },
               [](Transport& t) {
                   t.w->scrollPos.triggerAction(QAbstractSlider::SliderSingleStepAdd);
               },
               kAdvanceToB, 1, "Artist - b"},
        EndRow{"ArrowClickMovesWithoutSeeking",
               [](Transport& t) { t.Tick(50); },
               [](Transport& t) {
                   t.w->scrollPos.triggerAction(QAbstractSlider::SliderSingleStepSub);
                   EXPECT_EQ(t.w->scrollPos.value(), 49);
                   t.Tick(51);
                   EXPECT_EQ(t.w->scrollPos.value(), 51);
               },
               {},
               0,
               "Artist - a"},
        // The engine cannot tell the length (PCM data in a file named .mp3)
        // and holds the position at that 0: the track plays to its end of
        // stream, however many ticks it stands there.
        EndRow{"UnknownLengthStandingAtZeroPlaysOn",
               [](Transport& t) {
                   t.player.duration = 0;
                   t.Tick(0);
               },
               [](Transport& t) {
                   for (int i = 0; i < 5; ++i) t.Tick(0);
               },
               {},
               0,
               "Artist - a"},
        EndRow{"UnknownLengthEndsAtItsEndOfStream",
               [](Transport& t) {
                   t.player.duration = 0;
                   for (int i = 0; i < 3; ++i) t.Tick(0);
               },
               [](Transport& t) { t.player.EndStream(); }, kAdvanceToB, 1, "Artist - b"},
        EndRow{"StoppedControlWithUnmetFiguresStillAdvances",
               [](Transport& t) { t.player.duration = 0; },
               [](Transport& t) {
                   t.player.state = MediaPlayer::kStopped;  // the engine reached the end
                   t.Tick(207);
               },
               kAdvanceToB, 1, "Artist - b"},
        EndRow{"StoppedControlAtZeroOfZeroStillAdvances",
               [](Transport& t) {
                   t.player.duration = 0;
                   t.Tick(0);
               },
               [](Transport& t) {
                   t.player.state = MediaPlayer::kStopped;
                   t.Tick(0);
               },
               kAdvanceToB, 1, "Artist - b"}),
    [](const ::testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

TEST_F(Transport, PausedTicksRewriteTheSameTimeAndRaiseNothing) {
    Fill({"/m/a.mp3"});
    Start(0);
    Tick(30);
    Forget();
    w->PauseCommand();
    // 30.2 rounds to the 30 already on the bar, so the repeated writes change nothing and raise no
    // Change.
    for (int i = 0; i < 3; ++i) Tick(30.2);
    EXPECT_EQ(w->lblCurrentTime.text(), "00:30");
    EXPECT_EQ(w->scrollPos.value(), 30);
    EXPECT_EQ(seekChanges, 0);
    EXPECT_EQ(player.calls, Calls{"Pause"});
    EXPECT_TRUE(w->scrollSetter.isActive()) << "the tick goes on while paused";
}

TEST_F(Transport, NothingOpenAtATickSwitchesTheTimerOffAndKeepsTheDisplay) {
    Fill({"/m/a.mp3"});
    Start(0);
    Tick(42);
    player.state = MediaPlayer::kNothingOpen;
    // The position of 0 is there to be ignored: had the tick gone on to write it, the label would
    // read 00:00 and the bar 0 instead of 42.
    Tick(0);
    EXPECT_FALSE(w->scrollSetter.isActive());
    EXPECT_EQ(w->lblCurrentTime.text(), "00:42");
    EXPECT_EQ(w->scrollPos.value(), 42);
    EXPECT_EQ(w->scrollPos.maximum(), 200);
}

TEST_F(Transport, ZeroOfZeroSetsTheEndToZeroAndRaisesNothing) {
    Fill({"/m/unknown.mp3"});
    Start(0);
    Forget();
    // The maximum drops to 0, where the value already stands. Although value and maximum now meet,
    // the playing track must not be taken as over.
    Tick(0);
    EXPECT_EQ(w->scrollPos.maximum(), 0);
    EXPECT_EQ(w->scrollPos.value(), 0);
    EXPECT_EQ(seekChanges, 0);
    EXPECT_EQ(player.calls, Calls{});
}

// The engine may not know a track's length for a while, or ever: the track
// plays on and the display follows it until the control says it is over.
TEST_F(Transport, PositionBeyondAnUnknownLengthPlaysOnAndIsShown) {
    Fill({"/m/unknown.mp3", "/m/b.mp3"});
    Start(0);
    Forget();
    for (double p : {1.0, 2.0, 3.0, 4.2}) Tick(p);
    EXPECT_EQ(player.calls, Calls{});
    EXPECT_EQ(w->lblCurrentTime.text(), "00:04");
    EXPECT_EQ(w->scrollPos.value(), 4);
    // The maximum has to keep ahead of the value while the length is unknown, or the thumb would
    // stand at the end of the bar with the track still playing.
    EXPECT_GT(w->scrollPos.maximum(), 4);
    EXPECT_EQ(w->lblSongInfo.text(), "Artist - unknown");

    // Now it learns the length.
    player.duration = 90;
    Tick(5);
    EXPECT_EQ(w->scrollPos.maximum(), 90);
    EXPECT_EQ(player.calls, Calls{});
}

TEST_F(Transport, ShorterTrackStartedWhereTheBarStandsBeyondItsEndPlaysToItsEnd) {
    Fill({"/m/long.mp3", "/m/b.mp3", "/m/c.mp3"});
    Start(0);
    Tick(250);  // 4:10 into a 5:00 track
    // The user double-clicks the 3:00 track.
    Start(1);
    Forget();
    // Lowering the maximum from 300 to 180 makes Qt pull a value of 250 back to 180, which is the
    // new track's very end. That move comes from the tick and must not be taken for the user's, or
    // the track would be over after a second.
    Tick(1);
    EXPECT_EQ(player.calls, Calls{}) << "the first tick did not end it";
    EXPECT_EQ(w->scrollPos.maximum(), 180);
    EXPECT_EQ(w->scrollPos.value(), 1);
    EXPECT_EQ(w->lblCurrentTime.text(), "00:01");
    // Rounds to 180, the maximum, yet the track has 0.4 s left and must play on.
    Tick(179.6);
    EXPECT_EQ(player.calls, Calls{}) << "still playing";
    player.EndStream();
    EXPECT_EQ(player.calls, Then({"Stop"}, Load("/m/c.mp3")));
    EXPECT_EQ(w->ListIndex(), 2);
}

TEST_F(Transport, TracksLongerThan32767SecondsPlayShowAndSeek) {
    Fill({"/m/huge.mp3", "/m/b.mp3"});
    Start(0);
    EXPECT_EQ(w->lblDurationTime.text(), "666:40");
    // Past 32767, so a position squeezed into 16 bits would fail here: 36000 s is 600 minutes
    // exactly.
    Tick(36000);
    EXPECT_EQ(w->lblCurrentTime.text(), "600:00");
    EXPECT_EQ(w->scrollPos.maximum(), 40000);
    EXPECT_EQ(w->scrollPos.value(), 36000);
    Forget();
    Drag({39000});
    EXPECT_EQ(player.calls, Calls{"SetPosition(39000)"});
    Forget();
    // Half rounds to the even 40000, so the bar reaches its maximum before the end of stream
    // arrives.
    Tick(39999.5);
    player.EndStream();
    EXPECT_EQ(player.calls, kAdvanceToB);
}

// The rounded figures meet up to half a second before the media ends (199.5 s
// of 200 rounds to 200): the thumb may stand at the end, but the track plays
// on until the control's end of stream, and that ends it at once.
TEST_F(Transport, TrackEndsWhenTheMediaDoesNotWhenRoundedFiguresMeet) {
    Fill({"/m/a.mp3", "/m/b.mp3"});
    Start(0);
    Forget();
    // Both round to 200 and put the bar at its end on two ticks running. In the table above two
    // ticks at exactly 200 end the track; here the unrounded position is still short of the
    // length.
    for (double p : {199.5, 199.9}) Tick(p);
    w->PauseCommand();  // paused at the very end: still not over
    Tick(199.95);
    // The same command as before the tick: it finds the control paused and so resumes it, which
    // gives the Play after the Pause.
    w->PauseCommand();
    EXPECT_EQ(player.calls, (Calls{"Pause", "Play"}));
    EXPECT_EQ(w->scrollPos.value(), 200);
    EXPECT_EQ(w->scrollPos.maximum(), 200);
    EXPECT_EQ(w->lblCurrentTime.text(), "03:20");
    EXPECT_EQ(w->lblSongInfo.text(), "Artist - a");

    Forget();
    // What the rule does when it runs: by then the bar stands at its end.
    std::vector<std::pair<int, int>> barAtChange;
    QObject::connect(&w->scrollPos, &Slider::Change, [&] {
        barAtChange.emplace_back(w->scrollPos.value(), w->scrollPos.maximum());
    });
    player.EndStream();
    EXPECT_EQ(player.calls, kAdvanceToB);
    // The one change is Stop's write of 0, made while the maximum is still the old track's 200.
    // The new track's maximum of 180 has to wait for its first tick.
    EXPECT_EQ(barAtChange, (std::vector<std::pair<int, int>>{{0, 200}})) << "the reset only";
    EXPECT_EQ(w->lblSongInfo.text(), "Artist - b");
    EXPECT_EQ(w->ListIndex(), 1);
    EXPECT_EQ(w->scrollPos.value(), 0);

    // A length the engine had too short: the end of stream still ends it.
    player.duration = 100;
    // Half as far again as the reported length, with the track still playing. Had this tick ended
    // it, the end of stream below would find nothing playing and make no calls.
    Tick(150);
    Forget();
    player.EndStream();
    EXPECT_EQ(player.calls, (Calls{"Stop", "Stop"})) << "after the last entry";
    EXPECT_EQ(Shown(), kIdle);

    // Nothing of ours plays once stopped: a late end of stream changes nothing.
    Forget();
    player.EndStream();
    EXPECT_EQ(player.calls, Calls{});
}

// Entries the control cannot open are passed over by auto-advance, Next and
// Previous; a user's own play of one says so and leaves no stale labels.
struct PassRow {
    // loads lists the files tried, in order, with those that failed. playing is -1 when nothing is
    // started before the act.
    const char* name;
    std::vector<std::string> list;
    int playing;  // started before the act
    std::function<void(Transport&)> act;
    std::vector<std::string> loads;  // files loaded during act
    int selectedAfter;
    std::string songInfoAfter;  // "" with the idle display
    std::string statusAfter;
};

void PrintTo(const PassRow& row, std::ostream* os) { *os << row.name; }

class PassOver : public Transport, public ::testing::WithParamInterface<PassRow> {};

TEST_P(PassOver, Table) {
    const PassRow& row = GetParam();
    player.unplayable = {"/m/bad1.mp3", "/m/bad2.mp3", "/m/bad3.mp3", "/m/gone.mp3"};
    Fill(row.list);
    if (row.playing >= 0) Start(row.playing);
    int announced = 0;
    QObject::connect(w.get(), &frmMain::announcing, [&] { ++announced; });
    Forget();
    const int beepsBefore = desk.beeps;
    row.act(*this);
    EXPECT_EQ(FilesLoaded(player.calls), row.loads);
    EXPECT_EQ(w->ListIndex(), row.selectedAfter);
    EXPECT_EQ(w->lblSongInfo.text().toStdString(), row.songInfoAfter);
    EXPECT_EQ(w->ID3Tag().lblStatus.text().toStdString(), row.statusAfter);
    EXPECT_EQ(desk.beeps - beepsBefore, 1) << "one play command";
    // A failure the user is told of shows on the song line; the rest of the
    // display is the idle one.
    if (!row.statusAfter.empty()) {
        EXPECT_EQ(row.songInfoAfter, row.statusAfter) << "the song line says why";
        Idle shown = Shown();
        shown.songInfo.clear();
        EXPECT_EQ(shown, kIdle);
        EXPECT_EQ(announced, 0);
    } else if (row.songInfoAfter.empty()) {
        EXPECT_EQ(Shown(), kIdle);
        EXPECT_EQ(announced, 0);
        EXPECT_NE(player.state, MediaPlayer::kPlaying);
    } else {
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(player.state, MediaPlayer::kPlaying);
        EXPECT_EQ(w->lblSongName.toStdString(), row.loads.back().substr(3, 1));
    }
}

void End(Transport& t) { t.player.EndStream(); }
void Next(Transport& t) { t.w->NextCommand(); }
void Previous(Transport& t) { t.w->PreviousCommand(); }
// Unlike an advance, a play of a chosen entry does not go on to another when the control cannot
// open it: the selection stays where it is and the status says why.
void PlayEntry(Transport& t, int i) {
    t.w->SetListIndex(i);
    t.w->PlayCommand();
}

INSTANTIATE_TEST_SUITE_P(Table, PassOver,
                         ::testing::Values(PassRow{"BadEntryInTheMiddleIsPassedOver",
                                                   {"/m/a.mp3", "/m/bad1.mp3", "/m/c.mp3"},
                                                   0,
                                                   End,
                                                   {"/m/bad1.mp3", "/m/c.mp3"},
                                                   2,
                                                   "Artist - c",
                                                   ""},
                                           PassRow{"BadEntriesAtTheEndStopThePlayer",
                                                   {"/m/a.mp3", "/m/bad1.mp3", "/m/gone.mp3"},
                                                   0,
                                                   End,
                                                   {"/m/bad1.mp3", "/m/gone.mp3"},
                                                   2,
                                                   "",
                                                   ""},
                                           PassRow{"NextPassesOverAndWrapsToTheFirst",
                                                   {"/m/a.mp3", "/m/b.mp3", "/m/bad1.mp3"},
                                                   1,
                                                   Next,
                                                   {"/m/bad1.mp3", "/m/a.mp3"},
                                                   0,
                                                   "Artist - a",
                                                   ""},
                                           PassRow{"PreviousPassesOverBackwards",
                                                   {"/m/bad1.mp3", "/m/b.mp3", "/m/c.mp3"},
                                                   1,
                                                   Previous,
                                                   {"/m/bad1.mp3", "/m/c.mp3"},
                                                   2,
                                                   "Artist - c",
                                                   ""},
                                           PassRow{"NoEntryPlayableStopsAfterOneRound",
                                                   {"/m/bad1.mp3", "/m/bad2.mp3", "/m/bad3.mp3"},
                                                   -1,
                                                   Next,
                                                   {"/m/bad1.mp3", "/m/bad2.mp3", "/m/bad3.mp3"},
                                                   2,
                                                   frmMain::kStatusCannotPlay,
                                                   frmMain::kStatusCannotPlay},
                                           PassRow{"OwnPlayOfABadEntryClearsTheLabelsAndSaysWhy",
                                                   {"/m/a.mp3", "/m/bad1.mp3", "/m/c.mp3"},
                                                   0,
                                                   [](Transport& t) { PlayEntry(t, 1); },
                                                   {"/m/bad1.mp3"},
                                                   1,
                                                   frmMain::kStatusCannotPlay,
                                                   frmMain::kStatusCannotPlay},
                                           PassRow{"OwnPlayOfAFileThatIsGoneSaysItWasNotFound",
                                                   {"/m/a.mp3", "/m/gone.mp3"},
                                                   0,
                                                   [](Transport& t) { PlayEntry(t, 1); },
                                                   {"/m/gone.mp3"},
                                                   1,
                                                   kStatusNotFound,
                                                   kStatusNotFound}),
                         [](const ::testing::TestParamInfo<PassRow>& info) {
                             return std::string(info.param.name);
                         });

// Files handed over together (the command line, a second launch): the first
// the control can open plays, as auto-advance passes over the others; the
// entries that were there before are not tried. When none plays, the song
// line says so until a track starts.
TEST_F(Transport, FilesGivenTogetherPlayTheFirstThatCanBePlayed) {
    player.unplayable = {"/m/bad1.mp3", "/m/bad2.mp3", "/m/gone.mp3"};
    const struct {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> loads;
        int selectedAfter;
        std::string songInfoAfter;
    } rows[] = {
        {"bad, then good",
         {"/m/bad1.mp3", "/m/c.mp3", "/m/b.mp3"},
         {"/m/bad1.mp3", "/m/c.mp3"},
         2,
         "Artist - c"},
        {"the first plays", {"/m/c.mp3", "/m/bad1.mp3"}, {"/m/c.mp3"}, 1, "Artist - c"},
        {"none can be played",
         {"/m/bad1.mp3", "/m/bad2.mp3"},
         {"/m/bad1.mp3", "/m/bad2.mp3"},
         2,
         frmMain::kStatusCannotPlay},
        {"one that is gone", {"/m/gone.mp3"}, {"/m/gone.mp3"}, 1, kStatusNotFound},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        w->playList.clear();
        Fill({"/m/a.mp3"});  // there before, and not playing
        Forget();
        w->AddAndPlay(r.given);
        EXPECT_EQ(FilesLoaded(player.calls), r.loads);
        EXPECT_EQ(w->ListIndex(), r.selectedAfter);
        EXPECT_EQ(w->lblSongInfo.text().toStdString(), r.songInfoAfter);
        EXPECT_EQ(w->playList.count(), 1 + static_cast<int>(r.given.size()));
    }
    // The song line kept saying why with the tag window hidden, until now.
    EXPECT_FALSE(w->ID3Tag().isVisible());
    Start(0);
    EXPECT_EQ(w->lblSongInfo.text(), "Artist - a");
}

}  // namespace
}  // namespace vesk
