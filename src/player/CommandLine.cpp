#include "CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "PlaylistRule.h"

namespace vesk {

namespace {

// Returns -1 for anything but a hex digit, which is how the URI decoder tells a real escape from a
// plain '%'.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// The path of a file: URI (file:/p, file:///p, file://localhost/p), its
// percent-encoded bytes decoded as bytes; none for another host, a path that
// is not absolute or one that decodes to a NUL.
std::optional<std::string> PathOfFileUri(const std::string& uri) {
    // The caller has already matched "file:" in any case, so five characters are there to skip.
    std::string rest = uri.substr(5);  // after "file:"
    if (rest.rfind("//", 0) == 0) {
        const std::size_t slash = rest.find('/', 2);
        const std::string host =
            rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        // For "//localhost/a" the host is "localhost" and the rest becomes "/a". With no slash
        // after the host the rest is empty and is refused below.
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return std::nullopt;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Cut before decoding, so that an escaped %3F or %23 stays in the file name as '?' or '#'.
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "%20" gives 2 * 16 + 0 = 32, a space. A '%' without two hex digits after it is kept as
        // written.
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // Tested after decoding, because an escape can produce the NUL at which stat would end the
    // path.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The commands a launch hands to the running player, each with the method of
// the media interface that carries it: what the menu entry's actions run.
struct PlayerCommand {
    const char* option;
    const char* method;
};
constexpr PlayerCommand kPlayerCommands[] = {
    {"--play-pause", "PlayPause"},
    {"--stop", "Stop"},
    {"--previous", "Previous"},
    {"--next", "Next"},
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd) {
    CommandLine result;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // An option ends the reading whatever came before it: no file is
        // taken when the player does not run.
        if (options && (arg == "--help" || arg == "-h"))
            return {CommandLine::Action::kHelp, {}, {}};
        if (options && (arg == "--version" || arg == "-V"))
            return {CommandLine::Action::kVersion, {}, {}};
        if (options) {
            const auto command =
                std::find_if(std::begin(kPlayerCommands), std::end(kPlayerCommands),
                             [&](const PlayerCommand& c) { return arg == c.option; });
            if (command != std::end(kPlayerCommands)) {
                // A command goes to a player that runs already, which would
                // not know what to do with files beside it, or a second one.
                if (args.size() != 1)
                    return {CommandLine::Action::kUsageError,
                            {},
                            {"vesk: '" + arg + "' is given alone"}};
                return {CommandLine::Action::kPlayerCommand, {}, {}, command->method};
            }
        }
        if (options && arg.size() > 1 && arg[0] == '-')
            return {CommandLine::Action::kUsageError, {}, {"vesk: unknown option '" + arg + "'"}};

        std::string path;
        if (StartsWithNoCase(arg, "file:")) {
            const std::optional<std::string> local = PathOfFileUri(arg);
            if (!local) {
                result.problems.push_back("vesk: '" + arg + "' names no local file");
                continue;
            }
            path = *local;
        } else if (!arg.empty() && arg[0] == '/') {
            path = arg;
        } else {
            path = cwd.empty() || cwd.back() == '/' ? cwd + arg : cwd + "/" + arg;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            result.problems.push_back("vesk: '" + arg + "': " + std::strerror(errno));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            result.problems.push_back("vesk: '" + arg + "' is not a file");
            continue;
        }
        // The playlist would drop it without a word; say so here instead.
        if (!PlaylistTakesPath(path)) {
            result.problems.push_back("vesk: '" + arg +
                                      "' left out: the playlist takes only paths with a '.'");
            continue;
        }
        result.files.push_back(std::move(path));
    }
    return result;
}

std::string HelpText() {
    return std::string(kUsage) +
           "\n"
           "Plays MP3 files from a playlist.\n"
           "\n"
           "The files given are added at the end of the playlist and the first of them is\n"
           "played. When Vesk is already running in this session, they go to that player.\n"
           "\n"
           "      --play-pause  pause the running player, or play\n"
           "      --stop        stop the running player\n"
           "      --previous    play the running player's previous entry\n"
           "      --next        play the running player's next entry\n"
           "  -h, --help        show this text and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "A command for the running player is given alone; it fails, with status 1,\n"
           "when no player runs in this session.\n";
}

}  // namespace vesk
