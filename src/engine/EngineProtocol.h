#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the player and its engine process say to each other: one struct per
// command, reply and event, and one table (in the .cpp) that formats and parses
// them all. Parsing is total: any bytes give a message whose every number is in
// its range, or nothing. Neither side believes the other: a message that does not
// parse ends the channel.
//
// On the wire a message is one packet of the channel: its verb, the command's
// number (commands and replies; events have none), its numbers, a line break,
// then its text if it has one. A file travels beside the message as a descriptor.
namespace vesk::engine {

// Raised whenever a message changes meaning: an engine of another version is
// not driven.
inline constexpr int kProtocolVersion = 2;
// The id of this build, which the engine tells when it is ready.
std::string_view BuildId();

// The longest time either side speaks of: a day. A track of MP3 frames longer
// than that is no track the player plays.
inline constexpr double kLongestSeconds = 24.0 * 3600.0;
inline constexpr int kMostDevices = 1024;
inline constexpr int kQuietest = -4000;  // hundredths of a decibel: volume and balance
inline constexpr int kLoudest = 4000;
// The largest message either side sends; a longer one is a broken channel.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

// The engine's playback state, by the codes the windows read.
enum class State : std::uint8_t { kStopped = 0, kPaused = 1, kPlaying = 2, kNothingOpen = 6 };

enum class Verb : std::uint8_t {
    // The player's commands; the engine answers each with one reply.
    kLoad,
    kNextFile,
    kNextComing,
    kNoNext,
    kPlay,
    kPause,
    kStop,
    kSeek,
    kStatus,
    kVolume,
    kBalance,
    kDevices,
    // The engine's replies.
    kDone,
    kFailed,
    kLoaded,
    kPosition,
    kDeviceCount,
    // What the engine tells on its own.
    kReady,
    kEnded,
    kHandedOver,
};

// --- Commands --------------------------------------------------------------------

// Opens the file that comes with it, stopped at its start. Its events carry the
// generation from then on.
struct Load {
    static constexpr Verb kVerb = Verb::kLoad;
    std::uint32_t generation = 0;
    std::string name;  // for what the engine says about it
    int fd = -1;
    bool operator==(const Load&) const = default;
};
// The file to hand over to when the loaded one ends (tried and found playable).
struct NextFile {
    static constexpr Verb kVerb = Verb::kNextFile;
    std::string name;
    int fd = -1;
    bool operator==(const NextFile&) const = default;
};
// A next file is being tried: wait a little for it when the loaded one nears its end.
struct NextComing {
    static constexpr Verb kVerb = Verb::kNextComing;
    bool operator==(const NextComing&) const = default;
};
// No next file: forget one given before.
struct NoNext {
    static constexpr Verb kVerb = Verb::kNoNext;
    bool operator==(const NoNext&) const = default;
};
struct Play {
    static constexpr Verb kVerb = Verb::kPlay;
    bool operator==(const Play&) const = default;
};
struct Pause {
    static constexpr Verb kVerb = Verb::kPause;
    bool operator==(const Pause&) const = default;
};
struct Stop {
    static constexpr Verb kVerb = Verb::kStop;
    bool operator==(const Stop&) const = default;
};
struct Seek {
    static constexpr Verb kVerb = Verb::kSeek;
    double seconds = 0;
    bool operator==(const Seek&) const = default;
};
struct AskStatus {
    static constexpr Verb kVerb = Verb::kStatus;
    bool operator==(const AskStatus&) const = default;
};
struct SetVolume {
    static constexpr Verb kVerb = Verb::kVolume;
    int hundredthsDb = 0;  // kQuietest..0
    bool operator==(const SetVolume&) const = default;
};
struct SetBalance {
    static constexpr Verb kVerb = Verb::kBalance;
    int hundredthsDb = 0;  // kQuietest..kLoudest
    bool operator==(const SetBalance&) const = default;
};
struct CountDevices {
    static constexpr Verb kVerb = Verb::kDevices;
    bool operator==(const CountDevices&) const = default;
};

using CommandBody = std::variant<Load, NextFile, NextComing, NoNext, Play, Pause, Stop, Seek,
                                 AskStatus, SetVolume, SetBalance, CountDevices>;
struct Command {
    std::uint32_t id = 0;
    CommandBody body;
    bool operator==(const Command&) const = default;
};

// --- Replies and events ----------------------------------------------------------

// Every reply tells the state the command left.
struct Done {
    static constexpr Verb kVerb = Verb::kDone;
    State state = State::kNothingOpen;
    bool operator==(const Done&) const = default;
};
struct Failed {
    static constexpr Verb kVerb = Verb::kFailed;
    State state = State::kNothingOpen;
    std::string why;
    bool operator==(const Failed&) const = default;
};
// The reply to a load that opened the file; its length is 0 while not known.
struct Loaded {
    static constexpr Verb kVerb = Verb::kLoaded;
    State state = State::kStopped;
    double length = 0;
    bool operator==(const Loaded&) const = default;
};
// The reply to a status request: the position is never beyond a known length.
struct Position {
    static constexpr Verb kVerb = Verb::kPosition;
    State state = State::kNothingOpen;
    double position = 0;
    double length = 0;
    bool operator==(const Position&) const = default;
};
struct DeviceCount {
    static constexpr Verb kVerb = Verb::kDeviceCount;
    State state = State::kNothingOpen;
    int count = 0;
    bool operator==(const DeviceCount&) const = default;
};
// The first message of an engine: GStreamer has started and it takes commands.
struct Ready {
    static constexpr Verb kVerb = Verb::kReady;
    int version = kProtocolVersion;
    std::string build;
    bool operator==(const Ready&) const = default;
};
// The loaded file played to its end, or failed while playing.
struct Ended {
    static constexpr Verb kVerb = Verb::kEnded;
    std::uint32_t generation = 0;
    State state = State::kStopped;
    bool operator==(const Ended&) const = default;
};
// The next file plays on from the loaded one's end.
struct HandedOver {
    static constexpr Verb kVerb = Verb::kHandedOver;
    std::uint32_t generation = 0;
    double length = 0;
    bool operator==(const HandedOver&) const = default;
};

using AnswerBody =
    std::variant<Done, Failed, Loaded, Position, DeviceCount, Ready, Ended, HandedOver>;
// What comes from the engine: a reply (id: the command's number) or an event (id 0).
struct Answer {
    std::uint32_t id = 0;
    AnswerBody body;
    bool operator==(const Answer&) const = default;
};

bool IsEvent(const AnswerBody& body);
// Whether this reply is one the command can have (a load is answered by Loaded or
// Failed, a status request by Position or Failed, and so on).
bool Answers(const AnswerBody& reply, const CommandBody& command);
// The descriptor a command carries (-1: none).
int DescriptorOf(const CommandBody& command);
const char* NameOf(Verb verb);

std::string Format(const Command& command);
std::string Format(const Answer& answer);
// A descriptor came with the bytes (fd >= 0), or none did. It becomes the
// message's when the verb takes one; otherwise the message is refused. Either way
// the caller keeps owning it.
std::optional<Command> ParseCommand(std::string_view bytes, int fd);
std::optional<Answer> ParseAnswer(std::string_view bytes, int fd);

}  // namespace vesk::engine
