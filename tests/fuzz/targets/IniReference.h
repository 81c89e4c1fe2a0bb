#pragma once

// A plain reading of an INI text the way the private-profile calls read it,
// the whole text in memory and one line at a time, kept as simple as can be so
// that the INI layer can be checked against a reading written apart from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ini.h"

namespace vesk::fuzz {

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// A file as text. A file that begins with a UTF-16 byte order mark holds
// UTF-16 (little- or big-endian), given here as UTF-8 with U+FFFD for a
// surrogate without its pair and without a last odd byte; one with a UTF-32
// mark, or one larger than the cap, is not read at all.
struct FileText {
    bool usable = true;
    bool utf16 = false;
    bool oddByte = false;
    std::string text;
};

inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline FileText Decode(std::string_view file) {
    FileText out;
    if (file.size() > kIniFileMax || file.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
        file.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
        out.usable = false;
        return out;
    }
    const bool le = file.substr(0, 2) == "\xFF\xFE", be = file.substr(0, 2) == "\xFE\xFF";
    if (!le && !be) {
        if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
        out.text = file;
        return out;
    }
    out.utf16 = true;
    file.remove_prefix(2);
    out.oddByte = file.size() % 2 != 0;
    std::vector<char32_t> units;
    for (std::size_t i = 0; i + 1 < file.size(); i += 2) {
        const auto a = static_cast<unsigned char>(file[i]),
                   b = static_cast<unsigned char>(file[i + 1]);
        units.push_back(le ? (b << 8 | a) : (a << 8 | b));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        const bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            AppendUtf8(out.text, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out.text, high || low ? 0xFFFD : u);
        }
    }
    return out;
}

// The first `max` bytes of a UTF-8 text, less a character cut in two.
inline std::string_view CutUtf8(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    while (max > 0 && (static_cast<unsigned char>(s[max]) & 0xC0) == 0x80) --max;
    return s.substr(0, max);
}

// The value of the key as the read gives it back (quotes dropped, cut to 254
// bytes), or nothing when the first section of the name has no such key.
inline std::optional<std::string> ReferenceValue(std::string_view file, std::string_view section,
                                                 std::string_view key) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (section.empty() || key.empty()) return std::nullopt;
    const FileText decoded = Decode(file);
    if (!decoded.usable) return std::nullopt;
    std::string_view text = decoded.text;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == text.npos ? text.size() : nl + 1);

        const std::string_view trimmed = TrimBlanks(line);
        if (!trimmed.empty() && trimmed[0] == '[' && line.rfind(']') != line.npos &&
            line.rfind(']') > line.find('[')) {
            const std::size_t open = line.find('['), close = line.rfind(']');
            if (inSection) return std::nullopt;  // only the first section of the name
            inSection = SameName(TrimBlanks(line.substr(open + 1, close - open - 1)), section);
            continue;
        }
        if (!inSection || trimmed.empty()) continue;
        const std::size_t eq = line.find('=');
        if (!SameName(TrimBlanks(line.substr(0, eq)), key)) continue;
        if (eq == line.npos) return std::string();
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return std::string(decoded.utf16 ? CutUtf8(value, 254) : value.substr(0, 254));
    }
    return std::nullopt;
}

// What GetFromINI must give with an empty default.
inline std::string ReferenceGet(std::string_view text, std::string_view section,
                                std::string_view key) {
    return ReferenceValue(text, section, key).value_or("");
}

// What a value written into the file reads back as: the blanks around it and
// one pair of matching quotes dropped, cut to 254 bytes.
inline std::string ReadBack(std::string_view file, std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::string(Decode(file).utf16 ? CutUtf8(value, 254) : value.substr(0, 254));
}

// Whether the text is UTF-8: every character in its shortest form, no
// surrogate, nothing above U+10FFFF.
inline bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                ? 1
                        : b >= 0xC2 && b < 0xE0 ? 2
                        : b >= 0xE0 && b < 0xF0 ? 3
                        : b >= 0xF0 && b < 0xF5 ? 4
                                                : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c < 0xE000))
            return false;
        i += n;
    }
    return true;
}

// Whether the file can take a text: a UTF-16 file only whole code units and
// text that has a UTF-16 form; a file that is not read, nothing.
inline bool CanHold(std::string_view file, std::string_view text) {
    const FileText decoded = Decode(file);
    return decoded.usable && (!decoded.utf16 || (!decoded.oddByte && IsUtf8(text)));
}

}  // namespace vesk::fuzz

namespace vesk::fuzz {

// Whether `after` is `before` with at most one of its lines changed and lines
// added: whatever differs between the two lies inside one line of `before`.
// In a UTF-16 file, the lines are compared as text.
inline bool OtherLinesKept(std::string_view before, std::string_view after) {
    const FileText a = Decode(before), b = Decode(after);
    // The byte order mark stays.
    if (a.utf16 != b.utf16 || (a.utf16 && before.substr(0, 2) != after.substr(0, 2)) ||
        (before.starts_with("\xEF\xBB\xBF") && !after.starts_with("\xEF\xBB\xBF")))
        return false;
    if (a.utf16) {
        before = a.text;
        after = b.text;
    }
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.substr(prefix, before.size() - prefix - suffix).find('\n') ==
           std::string_view::npos;
}

}  // namespace vesk::fuzz
