#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Turns the bytes of a single-byte text field into UTF-8, the way this
// platform's equivalent of the system ANSI code page reads them: bytes that are
// already valid UTF-8 (what tag writers on Linux produce) stay as they are;
// anything else is Windows-1252, the Western code page that tags written on the
// original platform use (0xE9 "é", 0x80 "€", 0x9C "œ"). Plain ASCII reads the
// same either way. The five bytes Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the C1 controls of the same number, as Windows'
// own conversion does.
std::string AnsiToUtf8(std::string_view bytes);

}  // namespace vesk
