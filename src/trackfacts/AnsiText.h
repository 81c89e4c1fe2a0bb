#pragma once

#include <string>
#include <string_view>

namespace vesk {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (one of U+0000 to U+10FFFF that is no
// surrogate: the caller has already put U+FFFD in place of anything else).
void AppendUtf8(std::string& out, char32_t cp);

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
