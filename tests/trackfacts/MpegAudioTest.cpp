// The length of MPEG audio from its frames, on files built frame by frame: what
// counts as audio, what is passed over, and where the count gives up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "MpegAudio.h"
#include "TagBytes.h"
#include "TestFiles.h"

namespace vesk {
namespace {

using namespace std::literals;
using test::Id3v2;
using test::TempDir;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes, 1152 samples.
const std::string kHeader = "\xFF\xFB\x90\x64"s;
// 144 × 128000 / 44100 is 417.96, cut to whole bytes; the 4 header bytes are included.
constexpr int kFrameBytes = 417;
// MPEG-2 Layer III, 64 kbit/s, 22.05 kHz, no padding: 208 bytes, 576 samples.
const std::string kMpeg2Header = "\xFF\xF3\x80\xC4"s;

// `bytes` has to be the length the header implies, or the next header would not be where a reader
// expects it. The zero payload holds no byte that could pass for a frame sync.
std::string Frames(int count, const std::string& header = kHeader, int bytes = kFrameBytes) {
    std::string frame = header + std::string(bytes - 4, '\0');
    std::string all;
    for (int i = 0; i < count; ++i) all += frame;
    return all;
}

// A first frame that holds an encoder's summary instead of audio.
std::string SummaryFrame(const char* id, int at) {
    // `at` counts from the start of the frame; callers pass 4 + 32, past the header and the 32
    // bytes of side information of an MPEG-1 stereo frame. Replacing four bytes by four keeps the
    // frame at 417.
    std::string frame = Frames(1);
    frame.replace(at, 4, id);
    return frame;
}

// An APE tag with header and footer around `items` bytes of items.
std::string ApeTag(std::size_t items) {
    // Header and footer are 32 bytes each: 8 of identifier, four numbers with the lowest byte
    // first, and 8 zeros. The size counts the items and the footer but not the header, so 50 bytes
    // of items say 82 while the tag takes 114.
    auto frame = [&](std::uint32_t flags) {
        std::string b = "APETAGEX";
        for (std::uint32_t v : {2000u, std::uint32_t(items + 32), 1u, flags})
            for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b + std::string(8, '\0');
    };
    // Bit 31 says the tag has a header; bit 29 marks this block as the header itself.
    return frame(0xA0000000u) + std::string(items, 'i') + frame(0x80000000u);
}

struct LengthCase {
    const char* name;
    std::string bytes;
    std::optional<std::uint64_t> frames;  // nothing: no length
    off_t zeroTail = 0;                   // a sparse run of zeros after the bytes
};

TEST(CountMpegAudio, CountsTheFramesOfTheAudio) {
    const std::string garbage = "this is no audio at all, just words"s;
    // Two frames amid junk are to give no length while three alone give 3, which fixes the
    // shortest run that counts as audio. The 70000 bytes in front of one case exceed 64 KiB =
    // 65536, so the frames behind them are not to be reached.
    const LengthCase cases[] = {
        {"frames alone", Frames(100), 100},
        {"tags at both ends are no audio",
         Id3v2(300) + std::string(300, 't') + Frames(100) + ApeTag(50) + test::Tag("Title"), 100},
        {"two chained ID3v2 tags", Id3v2(5) + "abcde" + Id3v2(0) + Frames(100), 100},
        {"Xing frame is no audio", SummaryFrame("Xing", 4 + 32) + Frames(100), 100},
        {"Info frame is no audio", SummaryFrame("Info", 4 + 32) + Frames(100), 100},
        {"VBRI frame is no audio", SummaryFrame("VBRI", 4 + 32) + Frames(100), 100},
        {"damage in the middle is passed over", Frames(50) + std::string(1000, 'x') + Frames(50),
         100},
        {"an ID3v2 tag of 100 KB between frames is passed over",
         Frames(50) + Id3v2(100000) + std::string(100000, 'p') + Frames(50), 100},
        {"a frame of another stream is passed over",
         Frames(50) + Frames(1, kMpeg2Header, 208) + Frames(50), 100},
        {"the last frame cut short is not counted", Frames(100) + kHeader + std::string(100, '\0'),
         100},
        {"junk before the first frame", garbage + Frames(100), 100},
        {"no frame in the first 64 KiB: no length", std::string(70000, 'x') + Frames(100),
         std::nullopt},
        {"one frame sync alone is no frame", garbage + kHeader + garbage, std::nullopt},
        {"two frames lined up by chance are no audio", garbage + Frames(2) + garbage, std::nullopt},
        {"three frames alone are audio", Frames(3), 3},
        {"one frame that ends the file after junk is no audio", garbage + Frames(1), std::nullopt},
        {"empty", "", std::nullopt},
        {"a 2 GB run of zeros after the audio ends the count", Frames(100), 100, off_t{2} << 30},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("file.mp3", c.bytes);
        // truncate extends the file without writing the zeros, so the 2 GB take up no disk space
        // where the file system supports holes.
        if (c.zeroTail) {
            ASSERT_EQ(truncate(path.c_str(), off_t(c.bytes.size()) + c.zeroTail), 0);
        }
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const off_t size = lseek(fd, 0, SEEK_END);
        const auto length = CountMpegAudio(fd, FindAudioSpan(fd, size, 16));
        close(fd);
        // Both must agree on whether there is a length before either is read; an expected absence
        // ends the case here.
        ASSERT_EQ(length.has_value(), c.frames.has_value());
        if (!length) continue;
        EXPECT_EQ(length->frames, *c.frames);
        EXPECT_EQ(length->sampleRate, 44100);
        EXPECT_DOUBLE_EQ(length->seconds, *c.frames * 1152 / 44100.0);
    }
}

TEST(CountMpegAudio, SamplesPerFrameAndRateFollowTheVersion) {
    TempDir dir;
    // The 208 bytes fit this header: 72 × 64000 / 22050 is 208.98, cut. Each frame carries 576
    // samples, so a hundred make 57600.
    const std::string path = dir.Write("file.mp3", Frames(100, kMpeg2Header, 208));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto length = CountMpegAudio(fd, FindAudioSpan(fd, lseek(fd, 0, SEEK_END), 16));
    close(fd);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->frames, 100u);
    EXPECT_DOUBLE_EQ(length->seconds, 100 * 576 / 22050.0);
}

// Past 16 MiB the rest is reckoned at the average frame so far rather than read.
TEST(CountMpegAudio, ALongFileIsReckonedPastTheWalk) {
    TempDir dir;
    const std::string path = dir.Path("long.mp3");
    // 25165824 / 417 gives 60349 frames: sixty chunks of 1000 and a rest of 349.
    const int frames = 24 * 1024 * 1024 / kFrameBytes;
    {
        // The inner block ends the stream's life, which flushes it, before the file is opened for
        // reading.
        std::ofstream out(path, std::ios::binary);
        const std::string chunk = Frames(1000);
        for (int i = 0; i < frames / 1000; ++i) out << chunk;
        out << Frames(frames % 1000);
    }
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto length = CountMpegAudio(fd, FindAudioSpan(fd, lseek(fd, 0, SEEK_END), 16));
    close(fd);
    ASSERT_TRUE(length);
    EXPECT_NEAR(double(length->frames), frames, 1);
}

// Chained tags are followed only up to the limit the caller sets, so that the caller
// can tell a file with more from one with exactly as many.
TEST(FindAudioSpan, FollowsChainedTagsUpToTheLimit) {
    TempDir dir;
    // 16 and 17 lie below and at the limit passed. An empty tag is 10 bytes, so 16 tags put the
    // start of the audio at 160, while 17 and 5000 both stop at 170.
    for (const int tags : {0, 1, 16, 17, 5000}) {
        SCOPED_TRACE(tags);
        std::string bytes;
        for (int i = 0; i < tags; ++i) bytes += Id3v2(0);
        const std::string path = dir.Write("file.mp3", bytes + Frames(10));
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const AudioSpan span = FindAudioSpan(fd, lseek(fd, 0, SEEK_END), 17);
        close(fd);
        EXPECT_EQ(span.startTags, std::min(tags, 17));
        EXPECT_EQ(span.begin, 10 * std::min(tags, 17));
    }
}

// The tags around the audio, in the orders the engine's demuxers strip them.
TEST(FindAudioSpan, WalksTheTagChainsAtBothEnds) {
    const std::string audio = Frames(10);
    const std::string v1 = test::Tag("Title");
    auto bigApe = [](std::uint32_t size) {  // a footer alone, claiming `size`
        std::string b = "APETAGEX";
        for (std::uint32_t v : {2000u, size, 0u, 0u})
            for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b + std::string(8, '\0');
    };
    // The largest APE size is the number written in the tag: ApeTag(20) says 20 + 32 = 52, and of
    // 42 and 32 the 42 is kept. A size that reaches past the file is reported, but its tag is
    // neither stepped over nor counted, so only the ID3v1 tag counts in that case.
    const struct {
        const char* name;
        std::string before, after;
        int startTags, endTags;
        std::optional<std::uint32_t> largestApe;
        bool unfollowedID3v2;
    } cases[] = {
        {"no tags", "", "", 0, 0, std::nullopt, false},
        {"ID3v2 then APE at the start", Id3v2(5) + "abcde" + ApeTag(20), "", 2, 0, 52, false},
        {"APE, ID3v1, APE, ID3v1 at the end", "", ApeTag(10) + v1 + bigApe(32) + v1, 0, 4, 42,
         false},
        {"an APE size past the file stops the walk and is noted", "", bigApe(0xFFFFFFFF) + v1, 0, 1,
         0xFFFFFFFF, false},
        {"an ID3v2 size that is not syncsafe is not followed", "ID3\x04\0\0\xFF\xFF\xFF\xF6"s, "",
         0, 0, std::nullopt, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("file.mp3", c.before + audio + c.after);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const AudioSpan span = FindAudioSpan(fd, lseek(fd, 0, SEEK_END), 16);
        close(fd);
        EXPECT_EQ(span.startTags, c.startTags);
        EXPECT_EQ(span.endTags, c.endTags);
        EXPECT_EQ(span.largestApeSize, c.largestApe);
        EXPECT_EQ(span.unfollowedID3v2.has_value(), c.unfollowedID3v2);
        // In these two cases the walk stops at a tag it cannot step over, so the lengths of the
        // fixture's parts do not give the span.
        if (c.unfollowedID3v2 || c.largestApe == 0xFFFFFFFF) continue;
        EXPECT_EQ(span.begin, off_t(c.before.size()));
        EXPECT_EQ(span.end, off_t(c.before.size() + audio.size()));
    }
}

}  // namespace
}  // namespace vesk
