#pragma once

// Unicode text as bytes: UTF-8, the system's code page here, in which every
// text of the player travels, and UTF-16, in which a settings file or a tag
// may be stored.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (one of U+0000 to U+10FFFF that is no
// surrogate: the caller has already put U+FFFD in place of anything else).
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16 as UTF-8; a surrogate without its pair becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 as UTF-16; nothing when the text is not UTF-8 (a byte of another code
// page has no UTF-16 form to give it): a character not in its shortest form,
// a surrogate, or one above U+10FFFF.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

}  // namespace vesk
