/*
 * Tests the reading of an MP3 file's first frame header and of the song texts in its ID3v1, ID3v2
 * and APE tags, on files built byte by byte. The table tests write a case's bytes into a temporary
 * directory, read them through a free function and again through a TrackFile whose other readers
 * ran first, and compare descriptor counts to catch a file left open. Other tests cover paths that
 * name no readable file, the completion of cut ID3v1 texts from a second tag, memory use and text
 * conversion. Two tests rename a new song over one already open, to show that TrackFile and
 * TrackFacts keep answering from the file they opened.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>

#include "AnsiText.h"
#include "TagBytes.h"
#include "TestFiles.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {

// Found by GoogleTest next to TagInfo, so a failing case prints its texts.
void PrintTo(const TagInfo& t, std::ostream* os) {
    *os << "{status '" << t.status << "', title '" << t.title << "', artist '" << t.artist
        << "', album '" << t.album << "', year '" << t.year << "', comment '" << t.comment << "'}";
}

namespace {

using namespace std::literals;
using test::ApeItem;
using test::ApeTag;
using test::Cat;
using test::Field;
using test::Frame;
using test::Id3v2;
using test::Id3v2Tag;
using test::OpenDescriptorCount;
using test::Tag;
using test::TempDir;
using test::Text;

// Lets a table row state an expected header in one call: bitrate in kbit/s, frequency in Hz,
// channel mode. The values are texts, so a reserved frequency can be "" while a bitrate index
// without a rate is "0".
HeaderInfo H(const char* bitrate, const char* frequency, const char* mode) {
    return {bitrate, frequency, mode};
}
// This is the answer for a file that was read but has no frame header where one is looked for. An
// empty optional means something else: the path named no file that could be read.
const HeaderInfo kNoFrameHeader{};  // three empty texts

// bytes is the whole content of the file, so its length is part of the case. Literals that contain
// a NUL need the s suffix, since without it the string would end at the first NUL.
struct HeaderCase {
    const char* name;
    std::string bytes;
    HeaderInfo expected;
};

// The second byte selects version and layer, the third holds the bitrate index in its high four
// bits and the frequency index in the next two, and the top two bits of the fourth give the mode.
// In FF FB 90 64, 0x90 gives bitrate index 9 and frequency index 0, hence 128 and 44100, and 0x64
// begins with the bits 01, joint stereo. Other bits, such as the padding bit set in 0xE2, leave
// the result alone.
TEST(ReadMP3Header, DecodesTheFirstFrameHeader) {
    // Must stay 300 bytes long, because one case uses it as the content of a tag whose header says
    // 300. With seven bits to a size byte, 300 is 2 * 128 + 44, stored as 02 2C; taken as a plain
    // number those bytes would mean 556, and the reader would land past the end of the file.
    const std::string body(300, 'x');
    const HeaderCase cases[] = {
        // The examples the player relies on, MPEG-1 Layer III.
        {"128 kbit/s joint stereo", "\xFF\xFB\x90\x64"s, H("128", "44100", "Joint stereo")},
        {"320 kbit/s mono", "\xFF\xFB\xE2\xC0"s, H("320", "44100", "Mono")},
        {"48 kHz dual channel", "\xFF\xFB\x94\x80"s, H("128", "48000", "Dual Channel")},
        {"reserved frequency index gives an empty frequency", "\xFF\xFB\x9C\x40"s,
         H("128", "", "Joint stereo")},
        {"bitrate index 15 gives 0", "\xFF\xFB\xF0\x00"s, H("0", "44100", "Stereo")},
        {"bitrate index 0 (free format) gives 0", "\xFF\xFB\x00\x00"s, H("0", "44100", "Stereo")},
        {"two bytes: the missing ones count as zero", "\xFF\xFB"s, H("0", "44100", "Stereo")},
        {"only the first four bytes count", "\xFF\xFB\x90\x64\xFF\xFB\xE2\xC0"s + body,
         H("128", "44100", "Joint stereo")},
        // The version and layer choose the tables.
        {"MPEG-2 Layer III uses the MPEG-2 tables", "\xFF\xF3\x50\xC4"s, H("40", "22050", "Mono")},
        {"MPEG-2 Layer II", "\xFF\xF5\xE8\x00"s, H("160", "16000", "Stereo")},
        {"MPEG-2 Layer I", "\xFF\xF7\x94\x40"s, H("144", "24000", "Joint stereo")},
        {"MPEG-2.5 Layer III", "\xFF\xE3\x80\x00"s, H("64", "11025", "Stereo")},
        {"MPEG-2.5 lowest frequency", "\xFF\xE3\x08\xC0"s, H("0", "8000", "Mono")},
        {"MPEG-1 Layer II", "\xFF\xFD\xA0\x80"s, H("192", "44100", "Dual Channel")},
        {"MPEG-1 Layer I", "\xFF\xFF\xE4\x00"s, H("448", "48000", "Stereo")},
        // Four bytes that are no frame header give three empty texts.
        {"empty file", "", kNoFrameHeader},
        {"no frame sync", "\x00\x00\x00\x00"s, kNoFrameHeader},
        {"sync one bit short", "\xFF\xDB\x90\x64"s, kNoFrameHeader},
        {"reserved version", "\xFF\xEB\x90\x64"s, kNoFrameHeader},
        {"reserved layer", "\xFF\xF9\x90\x64"s, kNoFrameHeader},
        {"text file", "hello world\n", kNoFrameHeader},
        // An ID3v2 tag at the start is skipped.
        {"ID3v2 tag skipped", Id3v2(5) + "abcde" + "\xFF\xFB\x90\x64",
         H("128", "44100", "Joint stereo")},
        {"ID3v2 tag of size 0", Id3v2(0) + "\xFF\xFB\xE2\xC0", H("320", "44100", "Mono")},
        {"ID3v2 size is syncsafe (0x00 00 02 2C = 300)", Id3v2(300) + body + "\xFF\xFB\x94\x80",
         H("128", "48000", "Dual Channel")},
        {"ID3v2.4 footer adds 10 bytes",
         Id3v2(5, 0x10, 4) + "abcde" + Field("3DI", 10) + "\xFF\xFB\xE2\xC0",
         H("320", "44100", "Mono")},
        {"ID3v2 followed by a short header", Id3v2(3) + "abc" + "\xFF\xFB",
         H("0", "44100", "Stereo")},
        {"ID3v2 and nothing after it", Id3v2(0), kNoFrameHeader},
        {"ID3v2 size past the end of the file", Id3v2(0x0FFFFFFF) + "\xFF\xFB\x90\x64",
         kNoFrameHeader},
        {"ID3v2 header cut short is no tag", "ID3\x03"s, kNoFrameHeader},
        {"ID3v2 size with high bits is no tag", "ID3\x03\x00\x00\x80\x00\x00\x00\xFF\xFB\x90\x64"s,
         kNoFrameHeader},
        {"ID3v2 version FF is no tag", "ID3\xFF\x00\x00\x00\x00\x00\x00\xFF\xFB\x90\x64"s,
         kNoFrameHeader},
        {"a second ID3v2 tag is not skipped", Id3v2(0) + Id3v2(0) + "\xFF\xFB\x90\x64",
         kNoFrameHeader},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("case.mp3", c.bytes);
        // Counted once the file is written, so the comparison below sees just what the reader
        // leaves open.
        const int before = OpenDescriptorCount();
        const auto header = ReadMP3Header(path);
        EXPECT_EQ(OpenDescriptorCount(), before) << c.name;
        // An assertion and not an expectation, because the next check dereferences the optional,
        // which is undefined when it is empty.
        ASSERT_TRUE(header.has_value()) << c.name;
        EXPECT_EQ(*header, c.expected) << c.name;
        // The same from one open of the file, after the other readers read
        // the start and the end of it.
        TrackFile file(path);
        (void)file.OtherTag();
        (void)file.ID3Tag();
        EXPECT_EQ(file.MP3Header(), c.expected) << "after the other readers: " << c.name;
    }
}

struct TagCase {
    const char* name;
    std::string bytes;
    TagInfo expected;
};

// The expected result of a successful read, marked by an empty status. filled is not listed and
// keeps its default, so a case with a full 30-byte text has to add its bits through Filled.
TagInfo Fields(std::string title, std::string artist = "", std::string album = "",
               std::string year = "", std::string comment = "") {
    return {"",
            std::move(title),
            std::move(artist),
            std::move(album),
            std::move(year),
            std::move(comment)};
}
// A read that fails gives its reason in status and leaves the five texts empty, so comparing with
// this also catches a half-read text that slips through.
TagInfo Status(const char* status) { return {status, "", "", "", "", ""}; }
// filled is a bit mask of the ID3v1 texts that take up their whole 30 bytes and so may have been
// cut. A year of four characters sets no bit, as the case with all fields full shows.
TagInfo Filled(TagInfo tag, unsigned filled) {
    tag.filled = filled;
    return tag;
}

// An ID3v1 tag is the last 128 bytes of a file: the letters TAG, a title, artist and album of 30
// bytes each, a year of 4, a comment of 30 and one genre byte. A text ends at its first NUL or
// else at the end of its field, and trailing blanks are kept. A file under 128 bytes has a status
// of its own, even if its end looks like part of a tag.
TEST(ReadID3Tag, ReadsTheLast128Bytes) {
    // 0x55 is the letter U, so the filler cannot form the identifier by itself, and without a tag
    // behind it the last 128 bytes lie wholly inside it.
    const std::string audio(1000, '\x55');
    const TagCase cases[] = {
        {"empty file", "", Status(kStatusTooShort)},
        {"127 bytes", std::string(127, 'T'), Status(kStatusTooShort)},
        {"127 bytes that end in most of a tag", Tag("Title").substr(0, 127),
         Status(kStatusTooShort)},
        {"exactly 128 bytes", Tag("Title", "Artist", "Album", "2024", "Comment"),
         Fields("Title", "Artist", "Album", "2024", "Comment")},
        {"129 bytes, tag at the end", Cat("x", Tag("Title")), Fields("Title")},
        {"129 bytes, tag one byte too early", Tag("Title") + "x", Status(kStatusNoTag)},
        {"audio then a tag", audio + Tag("Song", "Band", "Record", "1999", "Nice"),
         Fields("Song", "Band", "Record", "1999", "Nice")},
        {"no tag", audio, Status(kStatusNoTag)},
        {"identifier in small letters", audio + Tag("Title", "", "", "", "", 0, "tag"),
         Status(kStatusNoTag)},
        {"identifier TAg", audio + Tag("Title", "", "", "", "", 0, "TAg"), Status(kStatusNoTag)},
        {"four letters and 26 NULs", audio + Tag(Field("Abcd", 30, '\0')), Fields("Abcd")},
        {"four letters and 26 blanks keep the blanks", audio + Tag(Field("Abcd", 30, ' ')),
         Filled(Fields(Cat("Abcd", std::string(26, ' '))), kFilledTitle)},
        {"field starting with NUL is empty whatever follows", audio + Tag("\0Hidden"sv),
         Fields("")},
        {"bytes after the first NUL do not count", audio + Tag("Ab\0cd"sv), Fields("Ab")},
        {"year of four blanks", audio + Tag("T", "", "", "    "), Fields("T", "", "", "    ")},
        {"year that is no number", audio + Tag("T", "", "", "MCMX"), Fields("T", "", "", "MCMX")},
        {"all fields full",
         audio + Tag(std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), "2001",
                     std::string(30, 'd')),
         Filled(Fields(std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), "2001",
                       std::string(30, 'd')),
                kFilledTitle | kFilledArtist | kFilledAlbum | kFilledComment)},
        {"ID3v1.1 track number after the comment's NUL",
         audio + Tag("T", "", "", "", "Note\0\0\x07"sv), Fields("T", "", "", "", "Note")},
        {"genre byte is not part of the comment",
         audio + Tag("T", "", "", "", std::string(30, 'c'), 'G'),
         Filled(Fields("T", "", "", "", std::string(30, 'c')), kFilledComment)},
        // Field bytes: valid UTF-8 as UTF-8, anything else as Windows-1252.
        {"Windows-1252 e acute", audio + Tag("Caf\xE9"), Fields("Café")},
        {"Windows-1252 euro and oe", audio + Tag("\x80 \x9C"), Fields("€ œ")},
        {"UTF-8 stays UTF-8", audio + Tag("Na\xC3\xAFve \xE2\x82\xAC"), Fields("Naïve €")},
        {"each field decoded on its own", audio + Tag("Caf\xE9", "Caf\xC3\xA9"),
         Fields("Café", "Café")},
        {"UTF-8 cut at the field's end is Windows-1252", audio + Tag(std::string(29, 'a') + "\xC3"),
         Filled(Fields(std::string(29, 'a') + "Ã"), kFilledTitle)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("case.mp3", c.bytes);
        const int before = OpenDescriptorCount();
        EXPECT_EQ(ReadID3Tag(path), c.expected) << c.name;
        EXPECT_EQ(OpenDescriptorCount(), before) << "file left open: " << c.name;
        // Closed, so a second call at once reads the same.
        EXPECT_EQ(ReadID3Tag(path), c.expected) << "second call: " << c.name;
        // The other two readers go first, so ID3Tag has to find the end of the file whatever part
        // of it was read before.
        TrackFile file(path);
        (void)file.MP3Header();
        (void)file.OtherTag();
        EXPECT_EQ(file.ID3Tag(), c.expected) << "after the other readers: " << c.name;
    }
}

// DecodeTag gets a buffer and the count a read returned, so short and failed reads can be played
// through without a faulty disk. A count of 127 covers the identifier and all five texts, 3 + 30 +
// 30 + 30 + 4 + 30, and lacks just the genre byte. The smaller counts must give no tag although
// the buffer still holds a whole one, and the count is signed because read reports an error as -1.
TEST(ReadID3Tag, ReadErrorAfterTheIdentifierGivesNoTag) {
    const std::string tag = Tag("Title", "Artist");
    const auto* bytes = reinterpret_cast<const unsigned char*>(tag.data());
    EXPECT_EQ(detail::DecodeTag(bytes, 127), Fields("Title", "Artist"));
    EXPECT_EQ(detail::DecodeTag(bytes, 50), Status(kStatusNoTag)) << "short read after TAG";
    EXPECT_EQ(detail::DecodeTag(bytes, 3), Status(kStatusNoTag)) << "only the identifier";
    EXPECT_EQ(detail::DecodeTag(bytes, 0), Status(kStatusNoTag)) << "nothing read";
    EXPECT_EQ(detail::DecodeTag(bytes, -1), Status(kStatusNoTag)) << "read error";
}

// An ID3v1 text is replaced when its field was full and the other tag's text is longer and begins
// the same. Otherwise it stays, so two tags that describe different songs are not mixed. A cut can
// fall inside a letter and the two copies can differ in encoding, so comparing the decoded texts
// directly would miss some cut copies.
TEST(WholeTexts, ACutID3v1CopyGivesWayToTheWholeTextBesideIt) {
    const std::string longTitle = "A Title Far Longer Than Thirty Bytes Can Hold";
    // The first 30 bytes end inside a letter: 12 + 1 + 4 + 1 + 10 + 1 = 29 bytes come before the
    // third capital-sized word, whose first letter takes two. The cut copy is therefore not valid
    // UTF-8, and AnsiToUtf8 turns all of it into Windows-1252 characters that look nothing like
    // the original.
    const std::string cyrillic = "Звезда по имени Солнце, Кино";  // 49 bytes of UTF-8
    const std::string cafe = "Café del Mar, Volumen Dos, Disco Uno";
    // v1 is the ID3v1 reader's result and other the one from the ID3v2 or APE tag, with nullopt
    // for a file that has no such text.
    struct Case {
        const char* name;
        TagInfo v1;
        std::optional<TagInfo> other;
        TagInfo shown;
    };
    // The length is taken from the raw bytes, because decoding can change it: the 30-byte
    // Windows-1252 copy below becomes 31 bytes once its 0xE9 is written as UTF-8. The filled bit
    // could not be worked out from the decoded text.
    const auto v1Title = [](const std::string& bytes) {
        // The field as the reader reads it from bytes a tagger wrote there.
        return Filled(Fields(AnsiToUtf8(bytes)), bytes.size() == 30 ? kFilledTitle : 0);
    };
    const Case cases[] = {
        {"cut copy: the whole title", v1Title(longTitle.substr(0, 30)), Fields(longTitle),
         Fields(longTitle)},
        {"texts that differ: the ID3v1 text stays", v1Title("Another Title Of Thirty Bytes!"),
         Fields(longTitle), v1Title("Another Title Of Thirty Bytes!")},
        {"ID3v1 shorter than 30 bytes is whole", v1Title("A Title"), Fields("A Title (Remix)"),
         v1Title("A Title")},
        {"same text, nothing longer", v1Title(longTitle.substr(0, 30)),
         Fields(longTitle.substr(0, 30)), v1Title(longTitle.substr(0, 30))},
        {"no other tag", v1Title(longTitle.substr(0, 30)), std::nullopt,
         v1Title(longTitle.substr(0, 30))},
        {"other tag without a title", v1Title(longTitle.substr(0, 30)), Fields("", "Artist"),
         v1Title(longTitle.substr(0, 30))},
        {"UTF-8 cut in the middle of a letter", v1Title(cyrillic.substr(0, 30)), Fields(cyrillic),
         Fields(cyrillic)},
        {"Windows-1252 copy of a UTF-8 title", v1Title("Caf\xE9 del Mar, Volumen Dos, Dis"s),
         Fields(cafe), Fields(cafe)},
        {"a copy that replaced its letters (\"?????\") stays", v1Title(std::string(30, '?')),
         Fields(std::string(30, 'x') + "y"), v1Title(std::string(30, '?'))},
    };
    for (const Case& c : cases) {
        // The ID3v1 tag's filled bits are expected to survive even where a text was replaced, but
        // the whole texts in the table come from Fields without them, so they are copied in before
        // the comparison.
        TagInfo expected = c.shown;
        expected.filled = c.v1.filled;
        EXPECT_EQ(WholeTexts(c.v1, c.other), expected) << c.name;
    }

    // Each field on its own; the status and the year stay the ID3v1 tag's.
    TagInfo v1 = Filled(Fields(longTitle.substr(0, 30), "Short Artist", cafe.substr(0, 29) + "o",
                               "1999", "A comment that fills 30 bytes!"),
                        kFilledTitle | kFilledAlbum | kFilledComment);
    // The artist shows that a matching start is not enough: "Short Artist" is 12 bytes, not a full
    // field, and stays although the other text begins with it. The album does fill its 30 bytes,
    // but its last one is "o" where the other title has "i", so the two count as different texts.
    const TagInfo v2 = Fields(longTitle, "Short Artist Long Name", cafe, "2024",
                              "A comment that fills 30 bytes! And more");
    const TagInfo shown = WholeTexts(v1, v2);
    EXPECT_EQ(shown.title, longTitle);
    EXPECT_EQ(shown.artist, "Short Artist") << "not filled: whole as it is";
    EXPECT_EQ(shown.album, v1.album) << "differs from the other album";
    EXPECT_EQ(shown.year, "1999");
    EXPECT_EQ(shown.comment, v2.comment);
    EXPECT_EQ(shown.status, "");
}

// Runs `call` on another thread and tells whether it came back within a second.
template <typename F>
bool ReturnsAtOnce(F call) {
    // The launch policy is needed: with the default one the call may be deferred, and wait_for
    // would then report deferred instead of ready without having run it.
    auto done = std::async(std::launch::async, call);
    return done.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

struct NoFileCase {
    const char* name;
    std::string path;
};

// For these paths the readers must come back quickly, report that there is no file and leave no
// descriptor behind. A successful open proves too little, since a directory or /dev/zero can be
// opened for reading, and an ordinary open of a FIFO waits until a writer appears.
TEST(TrackFacts, PathsThatNameNoRegularFile) {
    TempDir dir;
    const std::string fifo = dir.Path("named-pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    const std::string socketPath = dir.Path("socket.mp3");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a fixed array and copy adds no terminator. The strict comparison leaves at least
    // one byte over, which is NUL because addr was zeroed.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    socketPath.copy(addr.sun_path, socketPath.size());
    // bind creates the socket's entry in the directory. The descriptor stays open during the loop
    // and is thus part of both counts in each round.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // This file exists and has a readable tag, which gives the last case its point: handed on as a
    // C string, the path with a NUL in it would end at file.mp3 and yield "Title".
    const std::string file = dir.Write("file.mp3", Tag("Title"));
    const NoFileCase cases[] = {
        {"no such file", dir.Path("missing.mp3")},
        {"directory", dir.path()},
        {"FIFO with no writer", fifo},
        {"character device", "/dev/null"},
        {"endless device", "/dev/zero"},
        {"socket", socketPath},
        {"a regular file used as a directory", file + "/x.mp3"},
        {"path with a NUL in it", file + "\0.txt"s},
    };
    for (const auto& c : cases) {
        const int before = OpenDescriptorCount();
        // Starts with a value, as other does below, so an empty optional afterwards can only have
        // come from the reader.
        std::optional<HeaderInfo> header = HeaderInfo{"x", "x", "x"};
        TagInfo tag;
        ASSERT_TRUE(ReturnsAtOnce([&] { header = ReadMP3Header(c.path); })) << c.name;
        ASSERT_TRUE(ReturnsAtOnce([&] { tag = ReadID3Tag(c.path); })) << c.name;
        std::optional<TagInfo> other = Fields("x");
        ASSERT_TRUE(ReturnsAtOnce([&] { other = ReadOtherTag(c.path); })) << c.name;
        EXPECT_FALSE(header.has_value()) << c.name;
        EXPECT_EQ(tag, Status(kStatusNotFound)) << c.name;
        EXPECT_FALSE(other.has_value()) << c.name;
        EXPECT_EQ(OpenDescriptorCount(), before) << c.name;
    }
    ::close(sock);
}

// An empty path has its own status, apart from that of a missing file, while the header and the
// other tag are an empty optional in both cases. A TrackFile may still be built from it; the
// failure shows in its answers.
TEST(TrackFacts, EmptyPath) {
    EXPECT_FALSE(ReadMP3Header("").has_value());
    EXPECT_EQ(ReadID3Tag(""), Status(kStatusNoFileName));
    TrackFile file("");
    EXPECT_FALSE(file.MP3Header().has_value());
    EXPECT_EQ(file.ID3Tag(), Status(kStatusNoFileName));
    EXPECT_FALSE(file.OtherTag().has_value());
}

TEST(TrackFacts, NameThatIsNotUtf8StillReads) {
    TempDir dir;
    // 0xE9 before a hyphen and a lone 0xFF are not valid UTF-8. The name has to reach the system
    // byte for byte, because a conversion that replaced them would name a different file.
    const std::string path =
        dir.Write("caf\xE9-\xFF.mp3", "\xFF\xFB\x90\x64"s + std::string(500, '\0') + Tag("Title"));
    EXPECT_EQ(ReadMP3Header(path), H("128", "44100", "Joint stereo"));
    EXPECT_EQ(ReadID3Tag(path), Fields("Title"));
}

TEST(TrackFacts, FileThatCannotBeOpenedCountsAsMissing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file whatever its permission bits";
    TempDir dir;
    const std::string path = dir.Write("locked.mp3", "\xFF\xFB\x90\x64"s + Tag("Title"));
    // Mode 0 takes the read permission from the owner too, so the open fails although the file is
    // there. The expected status is that of a missing file, not that of a file without a tag.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(ReadMP3Header(path).has_value());
    EXPECT_EQ(ReadID3Tag(path), Status(kStatusNotFound));
}

TEST(TrackFacts, FileHeldOpenByAnotherReaderStillReads) {
    TempDir dir;
    const std::string path = dir.Write("held.mp3", "\xFF\xFB\x90\x64"s + Tag("Title"));
    // Stands for another program that is reading the file; the readers must not depend on having
    // it to themselves.
    const int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(ReadMP3Header(path), H("128", "44100", "Joint stereo"));
    EXPECT_EQ(ReadID3Tag(path), Fields("Title"));
    ::close(held);
}

TEST(TrackFactsMemory, DeclaredSizesDoNotDriveMemory) {
    // A 1 KiB file whose ID3v2 header claims the largest size there is
    // (2^28 - 1 bytes, 256 MiB) and a footer: nothing is sized by it.
    TempDir dir;
    // 10 header bytes, 886 of filler and 128 of ID3v1 tag make 1024. The filler is chosen to show
    // a wrong start: four FF bytes decode as a frame header with mode Mono, so three empty texts
    // mean that the claimed size led past the end of the file and the bytes right behind the tag
    // header were not tried.
    std::string bytes = Id3v2(0x0FFFFFFF, 0x10, 4) + std::string(886, '\xFF');
    bytes += Tag("Title");
    ASSERT_EQ(bytes.size(), 1024u);
    const std::string path = dir.Write("claims-256-MiB.mp3", bytes);
    // ru_maxrss is the highest resident size the process has reached, in KiB on Linux. It does not
    // drop when memory is freed, so a big buffer that lives during a single read can still show
    // up.
    auto peakKiB = [] {
        struct rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(ReadMP3Header(path), kNoFrameHeader);
        EXPECT_EQ(ReadID3Tag(path), Fields("Title"));
        EXPECT_FALSE(ReadOtherTag(path).has_value());
    }
    const long grown = peakKiB() - before;
    std::printf(
        "1000 reads of a 1 KiB file claiming a 256 MiB ID3v2 tag: peak resident memory "
        "grew by %ld KiB\n",
        grown);
    // 1 MiB over 1000 rounds leaves room for the allocator to settle, while a used buffer of the
    // claimed size or a leak of a few KiB a round would go beyond it.
    EXPECT_LT(grown, 1024);
}

// ----- Titles from ID3v2 and APE tags -----

std::string U16(std::u16string_view text, bool bigEndian) {
    // Works on UTF-16 code units, so a surrogate pair arrives as two units and needs no special
    // care. U+591C becomes 1C 59 in little-endian and 59 1C in big-endian order. No byte order
    // mark is added; cases that want one put kLE or kBE in front.
    std::string b;
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        b += bigEndian ? hi : lo;
        b += bigEndian ? lo : hi;
    }
    return b;
}
const std::string kLE = "\xFF\xFE", kBE = "\xFE\xFF";  // byte order marks

// Unsynchronisation: a zero byte after every FF that comes before a byte of
// E0 or more, before a zero byte, or at the end.
std::string Unsync(std::string_view b) {
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        out += b[i];
        // The end test comes first so that b[i + 1] is not read past the view. The cast matters
        // where char is signed: 0xE9 would be negative there and fail the comparison with 0xE0.
        // Thus 61 FF E9 62 becomes 61 FF 00 E9 62.
        if (b[i] == '\xFF' &&
            (i + 1 == b.size() || static_cast<unsigned char>(b[i + 1]) >= 0xE0 || b[i + 1] == '\0'))
            out += '\0';
    }
    return out;
}

// 0 is ID3v2's encoding byte for Latin-1. The major version goes to Frame because the frame layout
// depends on it: 2.2 has three-letter identifiers and 2.4 writes sizes with seven bits to a byte.
std::string Latin1(unsigned char major, std::string_view id, std::string_view text) {
    return Frame(major, id, Text('\0', text));
}

// The five frames of a fully tagged file, version 2.3, Latin-1.
std::string FullTag23() {
    // The comment frame cannot go through Latin1, as it has more in front of its text: the
    // encoding byte, a three-letter language and a description ended by a NUL, here empty.
    return Id3v2Tag(3, Latin1(3, "TIT2", "Song") + Latin1(3, "TPE1", "Band") +
                           Latin1(3, "TALB", "Record") + Latin1(3, "TYER", "1999") +
                           Frame(3, "COMM", "\0eng\0Nice"s));
}

// expected is nullopt when neither tag yields a text, which includes tags that exist but hold
// nothing usable.
struct OtherTagCase {
    const char* name;
    std::string bytes;
    std::optional<TagInfo> expected;
};

// The ID3v2 tag is preferred, and the APE tag is used when the former yields no text; the two are
// not merged. A tag holding just a picture or loudness values therefore counts as none. A frame or
// item whose size cannot be right ends the walk, but texts found before it are kept.
TEST(ReadOtherTag, TakesTheTextsOfAnId3v2OrApeTag) {
    const std::string audio = "\xFF\xFB\x90\x64"s + std::string(2000, '\0');
    std::u16string cjk200;
    std::string cjk200Utf8;
    // Builds the same 200 characters twice, as 400 bytes of UTF-16 for the frame and 600 bytes of
    // UTF-8 for the expected title, well beyond what a 30-byte field holds.
    for (int i = 0; i < 200; ++i) {
        cjk200 += i % 2 ? u'夜' : u'歌';
        cjk200Utf8 += i % 2 ? "夜" : "歌";
    }
    // The 40000 bytes push later frames far from the start of the file, so the title behind them
    // is found only by stepping over this frame by its size.
    const std::string picture =
        Frame(3, "APIC", "\0image/png\0\x03\0"s + std::string(40000, '\x89'));

    // Some rows spell out sizes by hand. The 2.3 extended header says 6 without its own four size
    // bytes, so it takes 10; the 2.4 one says 6 with them and takes 6. In the row with a
    // plain-number size, 0xC9 is 201, one encoding byte plus 200 letters, and with the 10-byte
    // frame header the tag holds 211. The high bit in 0xC9 rules out a seven-bit reading.
    const OtherTagCase cases[] = {
        // ID3v2 versions and text encodings.
        {"2.3, Latin-1, all five texts", FullTag23() + audio,
         Fields("Song", "Band", "Record", "1999", "Nice")},
        {"Latin-1 frame holding Windows-1252", Id3v2Tag(3, Latin1(3, "TIT2", "Caf\xE9")) + audio,
         Fields("Café")},
        {"2.4, UTF-8 Cyrillic, year from the recording time",
         Id3v2Tag(4, Frame(4, "TIT2", Text(3, "Группа крови")) + Frame(4, "TPE1", Text(3, "Кино")) +
                         Frame(4, "TDRC", Text(3, "1988-01-05"))) + audio,
         Fields("Группа крови", "Кино", "", "1988")},
        {"UTF-16 little-endian with its mark, CJK",
         Id3v2Tag(3, Frame(3, "TIT2", Text('\1', kLE + U16(u"夜に駆ける", false)))) + audio,
         Fields("夜に駆ける")},
        {"UTF-16 big-endian with its mark",
         Id3v2Tag(3, Frame(3, "TIT2", Text('\1', kBE + U16(u"Песня", true)))) + audio,
         Fields("Песня")},
        {"UTF-16 without a mark, little-endian",
         Id3v2Tag(3, Frame(3, "TIT2", Text('\1', U16(u"Song", false)))) + audio, Fields("Song")},
        {"UTF-16 without a mark, big-endian",
         Id3v2Tag(3, Frame(3, "TIT2", Text('\1', U16(u"Song", true)))) + audio, Fields("Song")},
        {"UTF-16BE", Id3v2Tag(4, Frame(4, "TIT2", Text('\2', U16(u"東京", true)))) + audio,
         Fields("東京")},
        {"UTF-16 surrogate pair", Id3v2Tag(3, Frame(3, "TIT2", Text('\1', kLE + U16(u"a🎵", false)))),
         Fields("a🎵")},
        {"UTF-16 lone surrogate and odd last byte",
         Id3v2Tag(3, Frame(3, "TIT2", Text('\1', kLE + U16(u"a\xD800" "b", false) + "c"))),
         Fields("a\uFFFDb\uFFFD")},
        {"a 200-character title", Id3v2Tag(3, Frame(3, "TIT2", Text('\1', kLE + U16(cjk200, false)))),
         Fields(cjk200Utf8)},
        {"2.2 three-letter frames",
         Id3v2Tag(2, Latin1(2, "TT2", "Old") + Latin1(2, "TP1", "Band") + Latin1(2, "TAL", "LP") +
                         Latin1(2, "TYE", "1977") + Frame(2, "COM", "\0eng\0Note"s)),
         Fields("Old", "Band", "LP", "1977", "Note")},
        {"before 2.4 the text ends at its terminator",
         Id3v2Tag(3, Latin1(3, "TIT2", "Title\0junk"s)), Fields("Title")},
        {"2.4 several values are joined",
         Id3v2Tag(4, Frame(4, "TPE1", Text('\3', "A\0B\0"s))), Fields("", "A / B")},
        {"2.4 several UTF-16 values, each with its mark",
         Id3v2Tag(4, Frame(4, "TPE1", Text('\1', kLE + U16(u"A", false) + "\0\0"s + kBE + U16(u"B", true)))),
         Fields("", "A / B")},
        {"the album artist stands in for a missing artist",
         Id3v2Tag(3, Latin1(3, "TPE2", "Various")), Fields("", "Various")},
        {"a plain comment wins over a described one",
         Id3v2Tag(3, Frame(3, "COMM", "\0engiTunNORM\0 0000A"s) + Frame(3, "COMM", "\0eng\0Plain"s)),
         Fields("", "", "", "", "Plain")},
        {"a described comment when there is no plain one",
         Id3v2Tag(3, Frame(3, "COMM", "\0engNote\0Only"s)), Fields("", "", "", "", "Only")},
        {"UTF-16 comment with an empty description",
         Id3v2Tag(3, Frame(3, "COMM", "\1eng"s + kLE + "\0\0"s + kLE + U16(u"Hi", false))),
         Fields("", "", "", "", "Hi")},
        // Headers and flags.
        {"2.3 extended header",
         Id3v2(static_cast<unsigned>(10 + Latin1(3, "TIT2", "X").size()), 0x40, 3) +
             "\0\0\0\6\0\0\0\0\0\0"s + Latin1(3, "TIT2", "X"),
         Fields("X")},
        {"2.4 extended header",
         Id3v2(static_cast<unsigned>(6 + Frame(4, "TIT2", Text('\3', "X")).size()), 0x40, 4) +
             "\0\0\0\6\1\0"s + Frame(4, "TIT2", Text('\3', "X")),
         Fields("X")},
        {"2.3 tag unsynchronised as a whole",
         [] {
             // The literal is split before b because b is a hex digit and would otherwise become
             // part of the escape. The artist ends the tag with FF, which brings in the rule for a
             // last byte.
             const std::string frames = Latin1(3, "TIT2", "a\xFF\xE9" "b") + Latin1(3, "TPE1", "\xFF");
             // The frames are built before the zero bytes go in, so their sizes count the original
             // bytes. Two zeros are added, one between FF and E9 and one after the final FF, which
             // turns 27 bytes into 29.
             const std::string stored = Unsync(frames);
             // The tag header, unlike the frame headers, has to count the bytes as stored, or the
             // last of them would be cut off.
             return Id3v2(static_cast<unsigned>(stored.size()), 0x80, 3) + stored;
         }(),
         Fields("aÿéb", "ÿ")},
        {"2.4 frame unsynchronised on its own",
         Id3v2Tag(4, Frame(4, "TIT2", Unsync(Text('\0', "a\xFF\xE9" "b")), 0x02)), Fields("aÿéb")},
        {"2.4 data length indicator",
         Id3v2Tag(4, Frame(4, "TIT2", "\0\0\0\5"s + Text('\3', "Song"), 0x01)), Fields("Song")},
        {"compressed frame left out",
         Id3v2Tag(3, Frame(3, "TIT2", "\0\0\0\5x\x9C"s, 0x80) + Latin1(3, "TPE1", "Band")),
         Fields("", "Band")},
        {"2.4 size written as a plain number",
         Id3v2(211, 0, 4) + "TIT2\0\0\0\xC9\0\0"s + Text('\0', std::string(200, 't')),
         Fields(std::string(200, 't'))},
        {"a large picture before the texts",
         Id3v2Tag(3, picture + Latin1(3, "TIT2", "After the picture"), 512) + audio,
         Fields("After the picture")},
        {"padding after the frames", Id3v2Tag(3, Latin1(3, "TIT2", "Padded"), 1024) + audio,
         Fields("Padded")},
        // Sizes that lie.
        {"a frame claiming more than the tag ends the walk",
         Id3v2Tag(3, Latin1(3, "TIT2", "Kept") + "TPE1\x7F\xFF\xFF\xFF\0\0\0Lost"s), Fields("Kept")},
        {"a tag claiming more than the file", Id3v2(0x0FFFFFFF) + Latin1(3, "TIT2", "Short file"),
         Fields("Short file")},
        {"a tag size that is not syncsafe is not followed",
         "ID3\3\0\0\0\0\0\xFF"s + Latin1(3, "TIT2", "Unsure") + std::string(300, '\0'),
         std::nullopt},
        {"a frame of size zero ends the walk",
         Id3v2Tag(3, "TIT2\0\0\0\0\0\0"s + Latin1(3, "TPE1", "Lost")), std::nullopt},
        {"version 2.5 is not read", Id3v2Tag(5, Latin1(4, "TIT2", "Future")), std::nullopt},
        {"a tag of nothing but padding", Id3v2Tag(3, "", 4096) + audio, std::nullopt},
        {"an encoding byte that means nothing", Id3v2Tag(3, Frame(3, "TIT2", Text('\7', "X"))),
         std::nullopt},
        {"no tag at all", audio, std::nullopt},
        {"empty file", "", std::nullopt},
        // APE.
        {"APE, all five texts, keys in any case",
         audio + ApeTag(ApeItem("Title", "Song") + ApeItem("ARTIST", "Band") +
                            ApeItem("album", "Record") + ApeItem("Year", "2001") +
                            ApeItem("Comment", "Ok"),
                        5),
         Fields("Song", "Band", "Record", "2001", "Ok")},
        {"APE UTF-8 and a list of values",
         audio + ApeTag(ApeItem("Title", "夜に駆ける") + ApeItem("Artist", "A\0B"s), 2),
         Fields("夜に駆ける", "A / B")},
        {"APE binary item left out",
         audio + ApeTag(ApeItem("Title", "\x89PNG", 2) + ApeItem("Artist", "Band"), 2),
         Fields("", "Band")},
        {"APE version 1", audio + ApeTag(ApeItem("Title", "Old"), 1, 1000), Fields("Old")},
        {"APE before an ID3v1 tag", audio + ApeTag(ApeItem("Title", "Ape"), 1) + Tag("v1"),
         Fields("Ape")},
        {"a footer before an ID3v1 tag that is no APE footer",
         audio + "APEPAGEX"s + test::LittleEndian32(2000) + test::LittleEndian32(32) +
             std::string(16, '\0') + Tag("v1"),
         std::nullopt},
        {"APE item claiming more than the tag ends the walk",
         audio + ApeTag(ApeItem("Title", "Kept") + "\xFF\xFF\0\0\0\0\0\0Artist\0Lost"s, 2),
         Fields("Kept")},
        {"APE tag claiming more than the file",
         "APETAGEX"s + test::LittleEndian32(2000) + test::LittleEndian32(0x7FFFFFFF) +
             test::LittleEndian32(1) + std::string(12, '\0'),
         std::nullopt},
        {"APE tag with only loudness items",
         audio + ApeTag(ApeItem("REPLAYGAIN_TRACK_GAIN", "-6.5 dB"), 1), std::nullopt},
        // Both tags.
        {"ID3v2 before APE", FullTag23() + audio + ApeTag(ApeItem("Title", "Ape"), 1),
         Fields("Song", "Band", "Record", "1999", "Nice")},
        {"APE when the ID3v2 tag has no text",
         Id3v2Tag(3, picture) + audio + ApeTag(ApeItem("Title", "Ape"), 1), Fields("Ape")},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("case.mp3", c.bytes);
        const int before = OpenDescriptorCount();
        EXPECT_EQ(ReadOtherTag(path), c.expected) << c.name;
        EXPECT_EQ(OpenDescriptorCount(), before) << "file left open: " << c.name;
        TrackFile file(path);
        (void)file.ID3Tag();
        (void)file.MP3Header();
        EXPECT_EQ(file.OtherTag(), c.expected) << "after the other readers: " << c.name;
        // The first answer must neither be used up nor leave the file in a state that changes the
        // second.
        EXPECT_EQ(file.OtherTag(), c.expected) << "asked twice: " << c.name;
    }
}

// A tagger saves a file by writing a new one and renaming it over the old:
// the old song (an ID3v2 title, a 128 kbit/s joint-stereo header, an ID3v1
// tag "Old") at path, and the new one ("New") ready to be renamed over it.
struct SavedOver {
    // Both files are written at once, so a test can open the old song first and choose when the
    // new one replaces it. The new one has no ID3v2 tag and another frame header, which makes a
    // fact taken from the wrong file easy to tell.
    explicit SavedOver(const TempDir& dir)
        : path(dir.Write("song.mp3", Id3v2Tag(3, Latin1(3, "TIT2", "Old song")) +
                                         "\xFF\xFB\x90\x64"s + std::string(3000, '\0') +
                                         Tag("Old"))),
          saved(
              dir.Write("saved.mp3", "\xFF\xFB\xE2\xC0"s + std::string(3000, '\0') + Tag("New"))) {}
    // rename points the name at the new file, while a descriptor opened earlier still refers to
    // the old one. It works once per object, because the saved file's own name is gone afterwards.
    // A failed assertion here leaves this function, not the calling test.
    void Save() const { ASSERT_EQ(::rename(saved.c_str(), path.c_str()), 0); }
    const std::string path, saved;
};

// The facts of one TrackFile are all of the file it opened, not some of the
// new one's saved over it, and it holds one descriptor while it lives.
TEST(TrackFile, AllFactsComeFromTheFileItOpened) {
    TempDir dir;
    const SavedOver song(dir);
    const std::string& path = song.path;
    const int before = OpenDescriptorCount();
    {
        TrackFile file(path);
        // TrackFile opens its file on construction, before a fact is asked for; TrackFacts, tested
        // below, waits until it needs it.
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        EXPECT_EQ(file.MP3Header(), H("128", "44100", "Joint stereo"));
        // The save falls between two questions on purpose: a reader that opened the path again
        // would now find the tag "New" and no ID3v2 title at all.
        song.Save();
        EXPECT_EQ(file.ID3Tag(), Fields("Old"));
        ASSERT_TRUE(file.OtherTag().has_value());
        EXPECT_EQ(file.OtherTag()->title, "Old song");
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    // A fresh read by path sees the new song, which proves that the rename took place and the old
    // answers came from the open descriptor.
    EXPECT_EQ(ReadID3Tag(path), Fields("New"));
}

// What the player reads a track through: a reader it was given answers for
// its fact and opens nothing; the facts without one come from one open of the
// file, made at the first such need and held while the facts live.
TEST(TrackFacts, GivenReadersAnswerTheRestShareOneOpen) {
    TempDir dir;
    const SavedOver song(dir);
    const std::string& path = song.path;
    TrackFactsReaders readers;
    // Ignores the path and returns a text found in neither file, so the answer cannot have been
    // read from disk. The other readers stay unset and fall back to the shared open.
    readers.readID3Tag = [](const std::string&) { return Fields("Given"); };
    const int before = OpenDescriptorCount();
    {
        TrackFacts facts(readers, path);
        EXPECT_EQ(facts.ID3Tag(), Fields("Given"));
        EXPECT_EQ(OpenDescriptorCount(), before) << "a given reader opened the file";
        EXPECT_EQ(facts.MP3Header(), H("128", "44100", "Joint stereo"));
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        // The shared open was made for the header just before this, so the other tag must still
        // come from the old song.
        song.Save();
        ASSERT_TRUE(facts.OtherTag().has_value());
        EXPECT_EQ(facts.OtherTag()->title, "Old song") << "the file was opened again";
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    // With no readers given, the ID3v1 tag comes from the file too, and a new TrackFacts opens the
    // path anew instead of reusing an earlier one's file.
    EXPECT_EQ(TrackFacts(TrackFactsReaders{}, path).ID3Tag(), Fields("New"));
}

struct AnsiCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

// The choice is made for the whole field, not byte by byte. C3 A9 20 E9 starts with a valid
// two-byte letter, but the lone E9 at the end makes the field invalid, so C3 and A9 are also
// decoded singly and give two characters. Overlong forms, surrogates and values above U+10FFFF
// count as invalid although their bit patterns look like UTF-8.
TEST(AnsiToUtf8, ValidUtf8AsIsElseWindows1252) {
    const AnsiCase cases[] = {
        {"ASCII", "Plain text 123", "Plain text 123"},
        {"Latin-1 range", "\xE9\xFC\xDF\xA0\xFF", "éüß\u00A0ÿ"},
        {"0x80..0x9F are not Latin-1 controls",
         "\x80\x82\x84\x85\x8A\x8C\x91\x92\x93\x94\x96\x97\x99\x9C\x9F", "€‚„…ŠŒ‘’“”–—™œŸ"},
        {"unassigned bytes become C1 controls", "\x81\x8D\x8F\x90\x9D",
         "\u0081\u008D\u008F\u0090\u009D"},
        {"two-, three- and four-byte UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "é€🎵"},
        {"overlong NUL is not UTF-8", "\xC0\x80", "À€"},
        {"surrogate is not UTF-8", "\xED\xA0\x80", "í\u00A0€"},
        {"above U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", "ô\u0090€€"},
        {"stray continuation byte", "a\xA9", "a©"},
        {"one bad byte makes the whole field Windows-1252", "\xC3\xA9 \xE9", "Ã© é"},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiToUtf8(c.bytes), c.utf8) << c.name;
}

}  // namespace
}  // namespace vesk
