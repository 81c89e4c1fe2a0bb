#pragma once

// Conversions between UTF-16, in which a settings file may be stored, and
// UTF-8, the system's code page here, in which its values travel.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// UTF-16 as UTF-8; a surrogate without its pair becomes U+FFFD.
std::string Utf8(std::u16string_view units);

// UTF-8 as UTF-16; nothing when the text is not UTF-8 (a byte of another code
// page has no UTF-16 form to give it): a character not in its shortest form,
// a surrogate, or one above U+10FFFF.
std::optional<std::u16string> Utf16(std::string_view utf8);

}  // namespace vesk
