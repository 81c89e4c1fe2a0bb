#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "FileBytes.h"

namespace vesk {

// What the first frame header of an MP3 file says, as the labels show it: the
// header after a leading ID3v2 tag, decoded with the bitrate and frequency
// tables of its MPEG version and layer. Bytes that are no frame header (no
// frame sync, a reserved version or layer, an empty file) give three empty
// texts.
struct HeaderInfo {
    std::string bitrate;    // kbit/s, plain decimal ("128"); "0" for free format or index 15
    std::string frequency;  // Hz ("44100"); empty for the reserved index
    std::string mode;       // "Stereo", "Joint stereo", "Dual Channel" or "Mono"
    bool operator==(const HeaderInfo&) const = default;
};

// The ID3v1 tag of a file. When status is not empty the five fields are empty.
// Field texts are UTF-8: a field's bytes before its first NUL, kept as they
// are when they are valid UTF-8 and read as Windows-1252 otherwise.
struct TagInfo {
    std::string status;
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string comment;
    // Which of an ID3v1 tag's 30-byte fields used every byte, so may hold the
    // beginning of a longer text cut to fit: kFilledTitle and the others.
    // Always 0 for the other tags.
    unsigned filled = 0;
    bool operator==(const TagInfo&) const = default;
};

inline constexpr unsigned kFilledTitle = 1, kFilledArtist = 2, kFilledAlbum = 4, kFilledComment = 8;

inline constexpr const char* kStatusNoFileName = "No filename given In command line!";
inline constexpr const char* kStatusNotFound = "File given In command line was Not found!";
inline constexpr const char* kStatusTooShort = "File To short For ID3-Tag!";
inline constexpr const char* kStatusNoTag = "No ID3-Tag found!";

// Paths are bytes as the file system has them. Neither reader throws, blocks on
// a special file or keeps the file open after returning. A path that names
// anything but a regular file, or a file that cannot be opened for reading,
// is no file: no header result, status kStatusNotFound.
std::optional<HeaderInfo> ReadMP3Header(const std::string& path);
TagInfo ReadID3Tag(const std::string& path);

// The same five texts from the tags most files carry instead of an ID3v1 tag:
// an ID3v2 tag at the start of the file (versions 2.2, 2.3 and 2.4, text in
// Latin-1, UTF-16 with or without a byte order mark, UTF-16BE or UTF-8), or
// else an APE tag at its end. Texts are UTF-8, the status is empty. No result
// when the file has neither tag or neither gives a single text.
std::optional<TagInfo> ReadOtherTag(const std::string& path);

// The readers above over one open of a file, for a caller that wants more
// than one fact of it: every read goes through the same descriptor, and the
// first bytes, where both the frame header's place and an ID3v2 tag are
// found, are read once. That is half the system calls of separate calls, and
// the facts of one file even when another is saved over it meanwhile. Each
// method gives what the reader of the same name gives for the path; they may
// be called in any order, any number of times. Opens the file at once and
// closes it when it goes out of scope.
class TrackFile {
public:
    explicit TrackFile(const std::string& path);
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    std::optional<HeaderInfo> MP3Header();
    TagInfo ID3Tag();
    std::optional<TagInfo> OtherTag();

private:
    // Bytes of the file's start that are read: an ID3v2 header, whose first
    // four bytes are also the frame header of a file without one.
    static constexpr std::size_t kStartBytes = 10;

    // The file's first kStartBytes, read at the first need: the count read
    // (the missing bytes of start_ are zero), or -1 when the read failed.
    ssize_t ReadStart();

    const bool named_;
    const FileBytes file_;
    unsigned char start_[kStartBytes] = {};
    ssize_t startGot_ = 0;
    bool startRead_ = false;
};

// The texts to show for a track whose ID3v1 tag was read. Most taggers write
// a 30-byte ID3v1 copy beside the ID3v2 tag, so a long title comes out cut:
// where an ID3v1 field used all of its 30 bytes and the same file's other
// tag (ReadOtherTag) holds a longer text for it that this copy is the cut
// beginning of (the same text, or the first 30 bytes of it read as ID3v1
// bytes are read), the other tag's text is shown. Where the two differ in any
// other way the ID3v1 text stays. The status and the year are the ID3v1 tag's.
TagInfo WholeTexts(const TagInfo& id3v1, const std::optional<TagInfo>& other);

// The readers as whoever plays a track is given them: a reader left empty
// reads the file (the product leaves all three empty), a test that writes no
// files gives answers of its own.
struct TrackFactsReaders {
    std::function<std::optional<HeaderInfo>(const std::string&)> readMP3Header;
    std::function<TagInfo(const std::string&)> readID3Tag;
    std::function<std::optional<TagInfo>(const std::string&)> readOtherTag;
};

// The facts of one track through the readers given: each fact from its reader
// where one is set, and otherwise from one TrackFile of the path, opened at
// the first such need, so that the product opens the file once for all of its
// facts. The readers must outlive it.
class TrackFacts {
public:
    TrackFacts(const TrackFactsReaders& readers, std::string path);

    std::optional<HeaderInfo> MP3Header();
    TagInfo ID3Tag();
    std::optional<TagInfo> OtherTag();

private:
    TrackFile& File();

    const TrackFactsReaders& readers_;
    const std::string path_;
    std::optional<TrackFile> file_;
};

}  // namespace vesk
