#pragma once

// A plain reading of an INI text the way the private-profile calls read it,
// the whole text in memory and one line at a time, kept as simple as can be so
// that the streaming reader can be checked against it.

#include <optional>
#include <string>
#include <string_view>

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

// The value of the key as the read gives it back (quotes dropped, cut to 254
// bytes), or nothing when the first section of the name has no such key.
inline std::optional<std::string> ReferenceValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (section.empty() || key.empty()) return std::nullopt;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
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
        return std::string(value.substr(0, 254));
    }
    return std::nullopt;
}

// What GetFromINI must give with an empty default.
inline std::string ReferenceGet(std::string_view text, std::string_view section,
                                std::string_view key) {
    return ReferenceValue(text, section, key).value_or("");
}

// What a value written reads back as: the blanks around it and one pair of
// matching quotes dropped, cut to 254 bytes.
inline std::string ReadBack(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, 254));
}

}  // namespace vesk::fuzz

namespace vesk::fuzz {

// Whether `after` is `before` with at most one of its lines changed and lines
// added: whatever differs between the two lies inside one line of `before`.
inline bool OtherLinesKept(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.substr(prefix, before.size() - prefix - suffix).find('\n') == std::string_view::npos;
}

}  // namespace vesk::fuzz
