#pragma once

// The bytes of the fixtures the track-facts tests write: ID3v2 headers and
// ID3v1 tags.

#include <string>
#include <string_view>

namespace vesk::test {

// An ID3v2 header: "ID3", version, flags, and `size` as four syncsafe bytes.
inline std::string Id3v2(unsigned size, unsigned char flags = 0, unsigned char major = 3) {
    std::string h = "ID3";
    h += static_cast<char>(major);
    h += '\0';
    h += static_cast<char>(flags);
    for (int shift = 21; shift >= 0; shift -= 7) h += static_cast<char>((size >> shift) & 0x7F);
    return h;
}

// `text` cut or padded to `width` bytes with `pad`.
inline std::string Field(std::string_view text, std::size_t width, char pad = '\0') {
    std::string f(text.substr(0, width));
    f.resize(width, pad);
    return f;
}

// A 128-byte ID3v1 tag; fields shorter than their width are padded with NUL.
inline std::string Tag(std::string_view title, std::string_view artist = "",
                       std::string_view album = "", std::string_view year = "",
                       std::string_view comment = "", char genre = 12,
                       std::string_view id = "TAG") {
    std::string tag(id);
    tag += Field(title, 30);
    tag += Field(artist, 30);
    tag += Field(album, 30);
    tag += Field(year, 4);
    tag += Field(comment, 30);
    tag += genre;
    return tag;
}

}  // namespace vesk::test
