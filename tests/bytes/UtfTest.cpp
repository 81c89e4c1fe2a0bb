// UTF-8 and UTF-16 as bytes: what is well-formed, and the conversions.

#include <gtest/gtest.h>

#include <string>

#include "Utf.h"

namespace vesk {
namespace {

using namespace std::literals;

// Well-formed UTF-8 converts to UTF-16 and back unchanged; anything else is
// refused by both the check and the conversion.
TEST(Utf, Utf8IsCheckedAndConvertedAlike) {
    struct Row {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Row rows[] = {
        {"empty", "", true},
        {"ASCII with a NUL", "a\0b"s, true},
        {"two bytes", "caf\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x8E\xB5", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"Latin-1 byte", "caf\xE9", false},
        {"stray continuation byte", "\x80", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE2\x82", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsValidUtf8(r.bytes), r.valid) << r.name;
        const auto units = Utf8ToUtf16(r.bytes);
        ASSERT_EQ(units.has_value(), r.valid) << r.name;
        if (units) {
            EXPECT_EQ(Utf16ToUtf8(*units), r.bytes) << r.name;
        }
    }
    EXPECT_EQ(*Utf8ToUtf16("\xF0\x9F\x8E\xB5"), u"\U0001F3B5") << "a pair of surrogates";
}

TEST(Utf, CodePointsAtTheEdgesOfEachLength) {
    const std::pair<char32_t, std::string> rows[] = {
        {0x00, "\0"s},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : rows) {
        std::string out = "x";
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<unsigned>(cp);
    }
}

// A surrogate without its pair is no character: U+FFFD stands for it.
TEST(Utf, Utf16WithBrokenPairs) {
    const std::pair<std::u16string, std::string> rows[] = {
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {std::u16string{0xD83C}, "\xEF\xBF\xBD"},  // high half at the end
        {std::u16string{0xDFB5, u'a'},
         "\xEF\xBF\xBD"
         "a"},  // low half alone
        {std::u16string{0xD83C, u'a'},
         "\xEF\xBF\xBD"
         "a"},  // high half, no low
        {std::u16string{0xD83C, 0xD83C, 0xDFB5}, "\xEF\xBF\xBD\xF0\x9F\x8E\xB5"},
    };
    for (const auto& [units, utf8] : rows) EXPECT_EQ(Utf16ToUtf8(units), utf8) << utf8;
}

}  // namespace
}  // namespace vesk
