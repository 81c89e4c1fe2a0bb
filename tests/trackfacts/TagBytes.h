#pragma once

// The bytes of the fixtures the track-facts tests write: ID3v2 headers and
// frames, ID3v1 tags, APE tags.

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

// An ID3v2 frame. Version 2.2 has three-letter ids and three size bytes;
// 2.3 a plain four-byte size; 2.4 a syncsafe one. `flags` is the second
// flags byte (the format flags).
inline std::string Frame(unsigned char major, std::string_view id, std::string_view body,
                         unsigned char flags = 0) {
    std::string f(id);
    const std::size_t n = body.size();
    if (major == 2) {
        for (int shift = 16; shift >= 0; shift -= 8) f += static_cast<char>((n >> shift) & 0xFF);
    } else {
        const int step = major == 4 ? 7 : 8;
        const unsigned mask = major == 4 ? 0x7F : 0xFF;
        for (int i = 3; i >= 0; --i) f += static_cast<char>((n >> (i * step)) & mask);
        f += '\0';
        f += static_cast<char>(flags);
    }
    f += body;
    return f;
}

// A whole ID3v2 tag of these frames, `padding` zero bytes after them.
inline std::string Id3v2Tag(unsigned char major, std::string_view frames, std::size_t padding = 0,
                            unsigned char flags = 0) {
    return Id3v2(static_cast<unsigned>(frames.size() + padding), flags, major) +
           std::string(frames) + std::string(padding, '\0');
}

// A text frame's body: the encoding byte, then the text.
inline std::string Text(char encoding, std::string_view text) {
    return std::string(1, encoding) + std::string(text);
}

inline std::string LittleEndian32(unsigned v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// An APE item: value size, flags, the key and its NUL, the value.
inline std::string ApeItem(std::string_view key, std::string_view value, unsigned flags = 0) {
    return LittleEndian32(static_cast<unsigned>(value.size())) + LittleEndian32(flags) +
           std::string(key) + '\0' + std::string(value);
}

// An APE tag of these items, ended by its footer (version 2.000 unless told).
inline std::string ApeTag(std::string_view items, unsigned count, unsigned version = 2000) {
    return std::string(items) + "APETAGEX" + LittleEndian32(version) +
           LittleEndian32(static_cast<unsigned>(items.size() + 32)) + LittleEndian32(count) +
           LittleEndian32(0) + std::string(8, '\0');
}

}  // namespace vesk::test
