// Files the media player control cannot play, or that go bad while it plays: no
// crash, no long wait, a state the player window understands, and the next good file
// plays as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "GstMediaPlayer.h"
#include "MediaTestSupport.h"

namespace vesk {
namespace {

using mediatest::kToneSeconds;
using mediatest::Tones;
using mediatest::WaitUntil;

constexpr auto kStopped = engine::State::kStopped;
constexpr auto kPlaying = engine::State::kPlaying;
constexpr auto kNothingOpen = engine::State::kNothingOpen;

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// `count` ID3v2 headers of size 0, one after the other.
std::string EmptyId3v2Tags(int count) {
    std::string tags;
    for (int i = 0; i < count; ++i) tags += std::string("ID3\x03\0\0\0\0\0\0", 10);
    return tags;
}

// An ID3v2.4 header with these flags and size bytes.
std::string Id3v2Header(char flags, const char sizeBytes[4]) {
    return std::string("ID3\x04\x00", 5) + flags + std::string(sizeBytes, 4);
}

// An APE tag's footer (or its header) claiming `size` bytes, and nothing else.
std::string ApeTag(std::uint32_t size, bool header = false) {
    std::string b = "APETAGEX";
    for (std::uint32_t v : {2000u, size, 0u, header ? 0xA0000000u : 0u})
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b + std::string(8, '\0');
}

// After whatever happened, the same player loads and plays a good file to its end.
void ExpectGoodFilePlays(GstMediaPlayer& player, const std::string& good, const std::string& wav,
                         double seconds) {
    player.SetFileName(good);
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_NEAR(player.GetDuration(), seconds, 0.1);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }));
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_NEAR(testmedia::ReadWav(wav).Seconds(), seconds, 0.1);
}

void ExpectGoodFilePlays(GstMediaPlayer& player, const std::string& wav) {
    ExpectGoodFilePlays(player, Tones().xing, wav, kToneSeconds);
}

TEST(GstMediaPlayerBadFiles, EachFailsQuicklyAndTheNextGoodFilePlays) {
    testmedia::TempDir dir;
    const std::string tone = ReadBytes(Tones().xing);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool loads;  // a file that starts and then fails loads (state 0), the rest give 6
    } cases[] = {
        {"missing file", [](const std::string&) {}, false},
        {"empty file", [](const std::string& p) { WriteBytes(p, ""); }, false},
        {"random bytes", [](const std::string& p) { WriteBytes(p, RandomBytes(40000, 7)); }, false},
        {"text", [](const std::string& p) { WriteBytes(p, "just some words\n"); }, false},
        {"only an ID3v2 tag",
         [](const std::string& p) {
             WriteBytes(p, std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(10, '\0'));
         },
         false},
        {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false},
        {"unreadable",
         [&](const std::string& p) {
             WriteBytes(p, tone);
             chmod(p.c_str(), 0);
         },
         false},
        {"first 300 bytes", [&](const std::string& p) { WriteBytes(p, tone.substr(0, 300)); },
         false},
        {"first half",
         [&](const std::string& p) { WriteBytes(p, tone.substr(0, tone.size() / 2)); }, true},
        // Tag sizes that make GStreamer's tag demuxers abort the process: refused.
        {"ID3v2 size bytes FF FF FF F6",
         [&](const std::string& p) { WriteBytes(p, Id3v2Header(0, "\xFF\xFF\xFF\xF6") + tone); },
         false},
        {"ID3v2 size bytes FF FF FF FF",
         [&](const std::string& p) { WriteBytes(p, Id3v2Header(0, "\xFF\xFF\xFF\xFF") + tone); },
         false},
        {"ID3v2 footer flag and size bytes FF FF FF EC",
         [&](const std::string& p) { WriteBytes(p, Id3v2Header(0x10, "\xFF\xFF\xFF\xEC") + tone); },
         false},
        {"APE tag of size FFFFFFFF at the start",
         [&](const std::string& p) { WriteBytes(p, ApeTag(0xFFFFFFFF) + tone); }, false},
        {"APE tag of size FFFFFFE0 at the end",
         [&](const std::string& p) { WriteBytes(p, tone + ApeTag(0xFFFFFFE0)); }, false},
        {"APE tag of size FFFFFFFF before an ID3v1 tag",
         [&](const std::string& p) {
             WriteBytes(p, tone + ApeTag(0xFFFFFFFF) + "TAG" + std::string(125, '\0'));
         },
         false},
        // Each demuxer strips one tag and the next finds the tag behind it.
        {"APE tag of size FFFFFFFF after an ID3v2 tag",
         [&](const std::string& p) {
             WriteBytes(p, EmptyId3v2Tags(1) + ApeTag(0xFFFFFFFF, true) + tone);
         },
         false},
        {"APE tag of size FFFFFFFF before two ID3v1 tags",
         [&](const std::string& p) {
             const std::string v1 = "TAG" + std::string(125, '\0');
             WriteBytes(p, tone + ApeTag(0xFFFFFFFF) + v1 + v1);
         },
         false},
        {"APE tag of size FFFFFFFF before a good APE tag",
         [&](const std::string& p) { WriteBytes(p, tone + ApeTag(0xFFFFFFFF) + ApeTag(32)); },
         false},
        // Next to them, sizes that do not wrap are the engine's to judge: it plays these.
        {"ID3v2 size bytes FF FF FF F5",
         [&](const std::string& p) { WriteBytes(p, Id3v2Header(0, "\xFF\xFF\xFF\xF5") + tone); },
         true},
        {"ID3v2 footer flag and size bytes FF FF FF F6",
         [&](const std::string& p) { WriteBytes(p, Id3v2Header(0x10, "\xFF\xFF\xFF\xF6") + tone); },
         true},
        {"two chained ID3v2 tags",
         [&](const std::string& p) { WriteBytes(p, EmptyId3v2Tags(2) + tone); }, true},
        // The engine plays what it recognises; a WAV file is a good file by another name.
        {"WAV named .mp3",
         [](const std::string& p) { std::filesystem::copy_file(Tones().xing + ".wav", p); }, true},
    };
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".mp3");
        c.make(path);
        if (c.loads == false && std::string(c.name) == "unreadable" &&
            access(path.c_str(), R_OK) == 0) {
            continue;  // root reads anything
        }
        QElapsedTimer timer;
        timer.start();
        if (c.loads) {
            EXPECT_NO_THROW(player.SetFileName(path));
            EXPECT_EQ(player.GetState(), kStopped);
            player.Play();
            EXPECT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }, 2000));
            EXPECT_EQ(player.GetState(), kStopped);
            EXPECT_EQ(player.GetPosition(), player.GetDuration()) << "ends as a track ends";
        } else {
            EXPECT_THROW(player.SetFileName(path), MediaPlayerError);
            EXPECT_EQ(player.GetState(), kNothingOpen);
            EXPECT_THROW(player.Play(), MediaPlayerError);
            EXPECT_EQ(player.GetState(), kNothingOpen);
            EXPECT_EQ(player.GetDuration(), 0);
            EXPECT_EQ(player.GetPosition(), 0);
        }
        EXPECT_EQ(player.GetFileName(), path) << "kept even when it cannot be opened";
        EXPECT_LT(timer.elapsed(), 2000);
        ExpectGoodFilePlays(player, wav);
    }
}

// A file that goes bad while it plays in real time: cut short, or removed (which
// leaves it readable to whoever has it open, so it plays on; seeks keep that short).
TEST(GstMediaPlayerBadFiles, FileChangedWhilePlaying) {
    const struct {
        const char* name;
        void (*spoil)(const std::string&);
        bool playsOn;
    } cases[] = {
        {"truncated", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 3000), 0); }, false},
        {"emptied", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }, false},
        {"deleted", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true},
    };
    testmedia::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("victim.mp3");
        std::filesystem::copy_file(Tones().xing, path,
                                   std::filesystem::copy_options::overwrite_existing);
        GstMediaPlayer player(mediatest::kRealTimeSink);
        int ends = 0;
        player.OnEndOfStream([&] { ++ends; });
        player.SetFileName(path);
        player.Play();
        ASSERT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.3; }));
        c.spoil(path);
        if (c.playsOn) player.SetPosition(2.5);
        // It ends, early or at its end, as a track ends: stopped, position at the end,
        // and the player told, so it can move on.
        ASSERT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }, 3000));
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(player.GetState(), kStopped);
        EXPECT_EQ(player.GetPosition(), player.GetDuration());
        // Starting it again either plays what is left or reports that it cannot.
        try {
            player.Play();
            if (c.playsOn) player.SetPosition(2.5);
            EXPECT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }, 3000));
        } catch (const MediaPlayerError&) {
            EXPECT_EQ(player.GetState(), kNothingOpen);
        }
        player.Stop();
        EXPECT_NE(player.GetState(), kPlaying);
        EXPECT_EQ(player.GetPosition(), 0) << "stopped after it failed: at its start";
        EXPECT_EQ(player.RefusedMoves(), 0);
    }
}

// GStreamer strips chained tags one demuxer at a time and so takes its whole preroll
// time-out (1.5 s) over 5,000 of them; the control refuses them before it starts.
TEST(GstMediaPlayerBadFiles, ThousandsOfChainedTagsAreRefusedAtOnce) {
    testmedia::TempDir dir;
    const std::string path = dir.File("chained.mp3");
    WriteBytes(path, EmptyId3v2Tags(5000) + ReadBytes(Tones().noXing));
    GstMediaPlayer player(mediatest::kRealTimeSink);
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(player.SetFileName(path), MediaPlayerError);
    EXPECT_LT(timer.elapsed(), 1000) << "refused before the engine's time-out";
    EXPECT_EQ(player.GetState(), kNothingOpen);
}

// Another program swaps the path between a good file and a FIFO as fast as it can
// while the player loads it again and again. A FIFO opened by the engine would block
// the loading thread for good; each load must instead play the good file or refuse
// at once, and the file that loaded is the one that plays, to its end, even after
// its name is gone.
TEST(GstMediaPlayerBadFiles, PathSwappedForAFifoWhileLoading) {
    testmedia::TempDir dir;
    const std::string path = dir.File("swapped.mp3");
    const std::string good = dir.File("good.mp3");
    std::filesystem::copy_file(Tones().xing, good);
    std::filesystem::copy_file(good, path);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            const std::string next = dir.File("next" + std::to_string(i % 2));
            const int made = i % 2 ? mkfifo(next.c_str(), 0600) : link(good.c_str(), next.c_str());
            if (made == 0) rename(next.c_str(), path.c_str());
        }
    });
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    int loaded = 0;
    int refused = 0;
    for (int i = 0; i < 150; ++i) {
        QElapsedTimer timer;
        timer.start();
        try {
            player.SetFileName(path);
            ++loaded;
            EXPECT_EQ(player.GetState(), kStopped);
            EXPECT_NEAR(player.GetDuration(), kToneSeconds, 0.5);
        } catch (const MediaPlayerError&) {
            ++refused;
            EXPECT_EQ(player.GetState(), kNothingOpen);
        }
        EXPECT_LT(timer.elapsed(), 1000);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0) << "the swap never caught a load";

    // Loaded, then its name removed: it plays from where it is sent to its end.
    std::filesystem::remove(path);
    std::filesystem::copy_file(good, path);
    player.SetFileName(path);
    ASSERT_EQ(unlink(path.c_str()), 0);
    player.SetPosition(1);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }));
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.GetPosition(), player.GetDuration());
    EXPECT_NEAR(testmedia::ReadWav(wav).Seconds(), kToneSeconds - 1, 0.1);
}

// The bad-media corpus through the control: every entry loads or is refused without
// a crash or a long wait, what loads plays to its end, and each time a good file
// plays afterwards. The slowest loads are printed.
TEST(GstMediaPlayerBadFiles, Corpus) {
    testmedia::TempDir dir;
    const auto corpus = testmedia::MakeBadMedia(dir.File("corpus"));
    const std::string wav = dir.File("out.wav");
    GstMediaPlayer player(mediatest::WavSink(wav));
    std::vector<std::pair<qint64, std::string>> loads;
    for (const auto& path : corpus.entries) {
        SCOPED_TRACE(testing::PrintToString(path));
        QElapsedTimer timer;
        timer.start();
        bool loaded = true;
        try {
            player.SetFileName(path);
        } catch (const MediaPlayerError&) {
            loaded = false;
        }
        loads.emplace_back(timer.elapsed(), path.substr(path.rfind('/') + 1));
        EXPECT_LT(loads.back().first, 2000) << "ms to load";
        EXPECT_EQ(player.GetState(), loaded ? kStopped : kNothingOpen);
        EXPECT_EQ(player.GetFileName(), path);
        // The engine reads the 2 GB of holes after the audio before it reports the end
        // (8 s here); such a file is played only for a moment.
        if (loaded && std::filesystem::file_size(path) > (off_t{1} << 30)) {
            EXPECT_NO_THROW(player.Play());
            mediatest::RunEventLoopFor(200);
            player.Stop();
            EXPECT_EQ(player.GetState(), kStopped);
        } else if (loaded) {
            EXPECT_NO_THROW(player.Play());
            EXPECT_TRUE(WaitUntil([&] { return player.GetState() != kPlaying; }, 10000));
            EXPECT_EQ(player.GetPosition(), player.GetDuration());
        }
        ExpectGoodFilePlays(player, corpus.good, wav, 1);
    }
    std::sort(loads.rbegin(), loads.rend());
    for (std::size_t i = 0; i < loads.size() && i < 5; ++i) {
        std::printf("slowest loads: %lld ms %s\n", static_cast<long long>(loads[i].first),
                    testing::PrintToString(loads[i].second).c_str());
    }
}

}  // namespace
}  // namespace vesk
