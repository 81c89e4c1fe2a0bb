#pragma once

#include <optional>
#include <string>

namespace vesk {

// What the first frame header of an MP3 file says, as the labels show it.
struct HeaderInfo {
    std::string bitrate;    // kbit/s, plain decimal ("128"); "0" for free format or index 15
    std::string frequency;  // Hz ("44100"); empty for the reserved index
    std::string mode;       // "Stereo", "Joint stereo", "Dual Channel" or "Mono"
    bool operator==(const HeaderInfo&) const = default;
};

// The ID3v1 tag of a file. When status is not empty the five fields are empty.
// Field texts are UTF-8.
struct TagInfo {
    std::string status;
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string comment;
    bool operator==(const TagInfo&) const = default;
};

inline constexpr const char* kStatusNoFileName = "No filename given In command line!";
inline constexpr const char* kStatusNotFound = "File given In command line was Not found!";
inline constexpr const char* kStatusTooShort = "File To short For ID3-Tag!";
inline constexpr const char* kStatusNoTag = "No ID3-Tag found!";

// Paths are bytes as the file system has them. Neither reader throws, blocks on
// a special file or keeps the file open after returning.
std::optional<HeaderInfo> ReadMP3Header(const std::string& path);
TagInfo ReadID3Tag(const std::string& path);

}  // namespace vesk
