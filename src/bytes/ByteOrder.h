#pragma once

// Numbers and UTF-16 code units stored as bytes, most significant byte first
// (big-endian) or last (little-endian): the tags and frame headers of MPEG
// files hold the one, APE tags the other, and a UTF-16 file may be either.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The first n bytes (at most 4), most significant first.
inline std::uint32_t BigEndian(const unsigned char* b, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}
inline std::uint32_t BigEndian32(const unsigned char* b) { return BigEndian(b, 4); }

// The first 4 bytes, least significant first.
inline std::uint32_t LittleEndian32(const unsigned char* b) {
    return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

// The same over text bytes; `b` holds at least as many as are read.
inline std::uint32_t BigEndian(std::string_view b, std::size_t n) {
    return BigEndian(reinterpret_cast<const unsigned char*>(b.data()), n);
}
inline std::uint32_t LittleEndian32(std::string_view b) {
    return LittleEndian32(reinterpret_cast<const unsigned char*>(b.data()));
}

// The UTF-16 code units of bytes in the given order; a last odd byte is none.
inline std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    const std::size_t high = bigEndian ? 0 : 1;
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i + high]) << 8 |
                                         static_cast<unsigned char>(bytes[2 * i + 1 - high]));
    return units;
}

// The bytes of UTF-16 code units in the given order.
inline std::string Utf16Bytes(std::u16string_view units, bool bigEndian) {
    std::string bytes(units.size() * 2, '\0');
    const std::size_t high = bigEndian ? 0 : 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i + high] = static_cast<char>(units[i] >> 8);
        bytes[2 * i + 1 - high] = static_cast<char>(units[i] & 0xFF);
    }
    return bytes;
}

}  // namespace vesk
