// Numbers and UTF-16 code units read from bytes in either order.

#include <gtest/gtest.h>

#include <string>

#include "ByteOrder.h"

namespace vesk {
namespace {

using namespace std::literals;

TEST(ByteOrder, NumbersAndCodeUnits) {
    const auto* b = reinterpret_cast<const unsigned char*>("\x12\x34\x56\x78\xFF");
    EXPECT_EQ(BigEndian(b, 1), 0x12u);
    EXPECT_EQ(BigEndian(b, 3), 0x123456u);
    EXPECT_EQ(BigEndian32(b), 0x12345678u);
    EXPECT_EQ(LittleEndian32(b), 0x78563412u);
    EXPECT_EQ(BigEndian32(b + 1), 0x345678FFu) << "a high byte stays unsigned";
    EXPECT_EQ(LittleEndian32("\xFF\x00\x00\x80"sv), 0x800000FFu);
    // The sv suffix takes the length from the literal, so the leading NUL bytes stay in the view.
    EXPECT_EQ(BigEndian("\x00\x00\x02\x01"sv, 4), 0x201u);

    // Split after "\x00" because a hex escape takes every hex digit that follows: "\x00A" would be
    // the single byte 0x0A. The s suffix keeps the leading NUL.
    const std::string bytes =
        "\x00"
        "A\xD8\x3C\xDF\xB5"s;
    EXPECT_EQ(Utf16Units(bytes, true), (std::u16string{u'A', 0xD83C, 0xDFB5}));
    EXPECT_EQ(Utf16Units(bytes, false), (std::u16string{0x4100, 0x3CD8, 0xB5DF}));
    // Seven bytes hold three whole units, and the seventh byte is dropped.
    EXPECT_EQ(Utf16Units(bytes + "\x01", true).size(), 3u) << "a last odd byte is no unit";
    for (bool big : {true, false}) EXPECT_EQ(Utf16Bytes(Utf16Units(bytes, big), big), bytes) << big;
}

}  // namespace
}  // namespace vesk
