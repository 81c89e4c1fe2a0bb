/*
 * Judges a text field as a whole: one invalid UTF-8 sequence sends every byte through the
 * Windows-1252 conversion, even those that form valid sequences.
 */
#include "AnsiText.h"

#include <cstdint>

#include "Utf.h"

namespace vesk {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // No byte grows past three: 0x80 becomes U+20AC, which is E2 82 AC.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Where char is signed, 0x80 would be negative and miss the table.
        const auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

}  // namespace vesk
