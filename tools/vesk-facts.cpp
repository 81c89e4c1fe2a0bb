// vesk-facts: prints what the player's two readers give for each file, in the
// order given. A debugging aid, and the program the readers' benchmark and
// tests run from outside.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TrackFacts.h"
#include "Utf.h"

namespace {

// Shared by the full help and both error exits, so the synopsis reads the same on stdout and
// stderr.
constexpr const char* kUsage = "usage: vesk-facts [--json] FILE...";

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "%s\n"
                 "Prints the bitrate, frequency and channel mode of each file's first MPEG\n"
                 "frame header and the fields of its ID3v1 tag, as the player shows them.\n"
                 "  --json  one JSON object per file and line instead of a readable block\n"
                 "Exit status: 0, also for files that are missing (their records say so);\n"
                 "2 for no FILE or an unknown option.\n",
                 kUsage);
}

// Paths are bytes as the file system has them; JSON text is UTF-8, so a byte
// that is not part of valid UTF-8 shows as U+FFFD.
std::string ValidUtf8(std::string_view bytes) {
    // Text that is already valid is copied whole; the scan below runs only when something must be
    // replaced.
    if (vesk::IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The longest valid sequence starting here, if any.
        std::size_t len = 1;
        // Tries lengths 1 to 4 without reading past the end and stops at the first that validates.
        // In the bytes 61 FF 62, the 61 matches at length 1; at FF lengths 1 and 2 fail and the
        // end of the text stops the loop with len at 3.
        for (; len <= 4 && i + len <= bytes.size(); ++len)
            if (vesk::IsValidUtf8(bytes.substr(i, len))) break;
        // Tests the loop's own condition again: it still holds only if the loop left through the
        // break, that is, with a valid sequence found.
        if (len <= 4 && i + len <= bytes.size()) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so valid text right after a bad byte is kept. A sequence
            // cut short after two bytes gives two U+FFFD.
            ++i;
        }
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : ValidUtf8(text)) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the c < 0x20 test
        // below; as unsigned it is copied through as part of its UTF-8 sequence.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Pass false for the last member of an object, since JSON allows no trailing comma.
void AppendField(std::string& out, const char* name, std::string_view value, bool comma = true) {
    AppendJsonString(out, name);
    out += ':';
    AppendJsonString(out, value);
    if (comma) out += ',';
}

std::string JsonRecord(const std::string& path, const std::optional<vesk::HeaderInfo>& header,
                       const vesk::TagInfo& tag) {
    std::string out = "{\"path\":";
    AppendJsonString(out, path);
    out += ",\"header\":";
    if (header) {
        out += '{';
        AppendField(out, "bitrate", header->bitrate);
        AppendField(out, "frequency", header->frequency);
        AppendField(out, "mode", header->mode, false);
        out += '}';
    } else {
        // null means there is no header result at all; a result with empty strings still prints as
        // an object.
        out += "null";
    }
    out += ",\"tag\":{";
    AppendField(out, "status", tag.status);
    AppendField(out, "title", tag.title);
    AppendField(out, "artist", tag.artist);
    AppendField(out, "album", tag.album);
    AppendField(out, "year", tag.year);
    AppendField(out, "comment", tag.comment, false);
    // Line breaks inside values are escaped, so this newline is the only one in the record and
    // readers can split on it.
    out += "}}\n";
    return out;
}

// Texts are quoted so that the blanks that pad a field show.
std::string TextRecord(const std::string& path, const std::optional<vesk::HeaderInfo>& header,
                       const vesk::TagInfo& tag) {
    std::string out = ValidUtf8(path) + "\n";
    // Labels are padded to eleven characters by the callers, which lines the values up.
    auto line = [&out](const char* name, std::string_view value) {
        out.append("  ").append(name).append(value).append("\n");
    };
    // This test must come first, because the branches after it dereference header.
    if (!header) {
        line("header:    ", "none (the file cannot be opened or read)");
    } else if (header->bitrate.empty()) {
        line("header:    ", "none (the first bytes are no MPEG audio frame header)");
    } else {
        line("bitrate:   ", header->bitrate + " kbit/s");
        line("frequency: ", header->frequency.empty() ? "(reserved)" : header->frequency + " Hz");
        line("mode:      ", header->mode);
    }
    // A non-empty status takes the place of the five fields here, while JsonRecord prints both.
    if (!tag.status.empty()) {
        line("tag:       ", tag.status);
    } else {
        line("title:     ", "\"" + tag.title + "\"");
        line("artist:    ", "\"" + tag.artist + "\"");
        line("album:     ", "\"" + tag.album + "\"");
        line("year:      ", "\"" + tag.year + "\"");
        line("comment:   ", "\"" + tag.comment + "\"");
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool optionsDone = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and counts as a file name.
        if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--json") {
                json = true;
            } else if (arg == "--help" || arg == "-h") {
                PrintUsage(stdout);
                return 0;
            } else if (arg == "--") {
                // Everything after this is a file, so "-- --json" reads a file called --json.
                optionsDone = true;
            } else {
                std::fprintf(stderr, "vesk-facts: unknown option %s\n%s\n", argv[i], kUsage);
                return 2;
            }
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }

    for (std::size_t i = 0; i < files.size(); ++i) {
        // One open of the file for both facts.
        vesk::TrackFile file(files[i]);
        const auto header = file.MP3Header();
        const auto tag = file.ID3Tag();
        std::string record =
            json ? JsonRecord(files[i], header, tag) : TextRecord(files[i], header, tag);
        // A blank line separates readable blocks, with none after the last; JSON records stay one
        // per line.
        if (!json && i + 1 < files.size()) record += '\n';
        // Written by length, so a NUL byte inside the text would not cut the record short.
        std::fwrite(record.data(), 1, record.size(), stdout);
    }
    // Flushing here lets a failure to write the remaining buffered output reach the exit status as
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
