/*
 * Turns commands, replies and events into message bytes and back, driven by one constant table of
 * shapes. Going out, Format visits the variant, Pack flattens the struct into numbers and text,
 * and Write lays them out as the shape says. Coming in, Read finds the shape by name and direction
 * and checks the numbers, the text and the descriptor against it; Build then runs the Unpack of
 * the matching struct. A check that fails on the way in yields an empty optional, so a caller gets
 * a whole message or nothing. Calls keep no state between them.
 */
#include "EngineProtocol.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#ifndef VESK_BUILD_ID
// Used when the build defines no id; a definition given from outside must be a string literal too,
// as BuildId returns a view of it that has to outlast the call.
#define VESK_BUILD_ID "unknown"
#endif

namespace vesk::engine {

std::string_view BuildId() { return VESK_BUILD_ID; }

namespace {

enum class Direction { kCommand, kReply, kEvent };

// What one number of a message may be.
enum class Kind : std::uint8_t {
    kInteger,  // a whole number within the range
    kSeconds,  // finite, 0 to a day
    kState,    // one of the state codes
};
// Both bounds are inclusive, and Fits applies them before it looks at the kind.
struct Field {
    Kind kind;
    double least;
    double most;
};
constexpr Field kGeneration{Kind::kInteger, 0, std::numeric_limits<std::uint32_t>::max()};
constexpr Field kSecondsField{Kind::kSeconds, 0, kLongestSeconds};
// The range alone would let 3, 4 and 5 through, which are no State; Fits picks out the four real
// codes.
constexpr Field kStateField{Kind::kState, 0, 6};
constexpr Field kVolumeField{Kind::kInteger, kQuietest, 0};
constexpr Field kBalanceField{Kind::kInteger, kQuietest, kLoudest};
constexpr Field kDevicesField{Kind::kInteger, 0, kMostDevices};
constexpr Field kVersionField{Kind::kInteger, 0, 1'000'000};

// Sizes the number arrays of both Shape and Fields; position, with three numbers, sets it. A
// message with more needs this raised.
constexpr std::size_t kMostNumbers = 3;

// The shape of each message on the wire, in the order of Verb.
struct Shape {
    Verb verb;
    const char* name;
    Direction direction;
    // How many entries of fields count; those after it are zero-filled and not looked at.
    std::size_t numbers;
    std::array<Field, kMostNumbers> fields;
    // False means that any byte after the line break refuses the message; true still allows an
    // empty text.
    bool text;
    bool fd;
};
using D = Direction;
// A new verb needs a row at its place in the enum and a larger size here. The check below walks
// the rows, not the enum, so it cannot notice a verb added at the enum's end without a row.
constexpr std::array<Shape, 20> kShapes{{
    {Verb::kLoad, "load", D::kCommand, 1, {kGeneration}, true, true},
    {Verb::kNextFile, "next-file", D::kCommand, 0, {}, true, true},
    {Verb::kNextComing, "next-coming", D::kCommand, 0, {}, false, false},
    {Verb::kNoNext, "no-next", D::kCommand, 0, {}, false, false},
    {Verb::kPlay, "play", D::kCommand, 0, {}, false, false},
    {Verb::kPause, "pause", D::kCommand, 0, {}, false, false},
    {Verb::kStop, "stop", D::kCommand, 0, {}, false, false},
    {Verb::kSeek, "seek", D::kCommand, 1, {kSecondsField}, false, false},
    {Verb::kStatus, "status", D::kCommand, 0, {}, false, false},
    {Verb::kVolume, "volume", D::kCommand, 1, {kVolumeField}, false, false},
    {Verb::kBalance, "balance", D::kCommand, 1, {kBalanceField}, false, false},
    {Verb::kDevices, "devices", D::kCommand, 0, {}, false, false},
    {Verb::kDone, "done", D::kReply, 1, {kStateField}, false, false},
    {Verb::kFailed, "failed", D::kReply, 1, {kStateField}, true, false},
    {Verb::kLoaded, "loaded", D::kReply, 2, {kStateField, kSecondsField}, false, false},
    {Verb::kPosition,
     "position",
     D::kReply,
     3,
     {kStateField, kSecondsField, kSecondsField},
     false,
     false},
    {Verb::kDeviceCount, "device-count", D::kReply, 2, {kStateField, kDevicesField}, false, false},
    {Verb::kReady, "ready", D::kEvent, 1, {kVersionField}, true, false},
    {Verb::kEnded, "ended", D::kEvent, 2, {kGeneration, kStateField}, false, false},
    {Verb::kHandedOver, "handed-over", D::kEvent, 2, {kGeneration, kSecondsField}, false, false},
}};

// A row left out at the end is zero-filled and so carries verb 0, which fails the comparison at
// its index.
constexpr bool InVerbOrder() {
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        if (static_cast<std::size_t>(kShapes[i].verb) != i) return false;
    }
    return true;
}
static_assert(InVerbOrder(), "the shapes follow the order of Verb");

// Indexes without a search or bounds check, which holds only while row i describes verb i.
const Shape& ShapeOf(Verb verb) { return kShapes[static_cast<std::size_t>(verb)]; }

// A message taken apart: its numbers, its text and its descriptor.
struct Fields {
    // A double holds every 32-bit integer exactly, so generations and counts pass through
    // unchanged beside the seconds.
    std::array<double, kMostNumbers> number{};
    std::string text;
    int fd = -1;
};

// The casts here and below check nothing: a double outside the target's range would be undefined
// behaviour, so on the way in Fits must have accepted the number first.
State StateOf(double code) { return static_cast<State>(static_cast<int>(code)); }
double Code(State state) { return static_cast<double>(static_cast<int>(state)); }
std::uint32_t Whole32(double n) { return static_cast<std::uint32_t>(n); }
int Whole(double n) { return static_cast<int>(n); }

Fields Make(std::array<double, kMostNumbers> numbers, std::string text = {}, int fd = -1) {
    return {numbers, std::move(text), fd};
}

// Each message to and from its fields. Unpack sees numbers already checked
// against the table; what it checks besides ties one field to another.
Fields Pack(const Load& m) { return Make({double(m.generation)}, m.name, m.fd); }
bool Unpack(const Fields& f, Load& m) {
    // Filled by position: the order must follow the members of Load, and the numbers the order of
    // its row in the table. The same goes for the other Unpack overloads.
    m = {Whole32(f.number[0]), f.text, f.fd};
    return true;
}
Fields Pack(const NextFile& m) { return Make({}, m.name, m.fd); }
bool Unpack(const Fields& f, NextFile& m) {
    m = {f.text, f.fd};
    return true;
}
// Serves the messages without data members, such as Play; the static kVerb does not count against
// being empty. Giving one of them a member takes it out of this template, and it then needs its
// own Pack and Unpack.
template <typename Empty>
requires std::is_empty_v<Empty> Fields Pack(const Empty&) { return {}; }
template <typename Empty>
requires std::is_empty_v<Empty>
bool Unpack(const Fields&, Empty&) { return true; }
Fields Pack(const Seek& m) { return Make({m.seconds}); }
bool Unpack(const Fields& f, Seek& m) {
    m.seconds = f.number[0];
    return true;
}
Fields Pack(const SetVolume& m) { return Make({double(m.hundredthsDb)}); }
bool Unpack(const Fields& f, SetVolume& m) {
    m.hundredthsDb = Whole(f.number[0]);
    return true;
}
Fields Pack(const SetBalance& m) { return Make({double(m.hundredthsDb)}); }
bool Unpack(const Fields& f, SetBalance& m) {
    m.hundredthsDb = Whole(f.number[0]);
    return true;
}
Fields Pack(const Done& m) { return Make({Code(m.state)}); }
bool Unpack(const Fields& f, Done& m) {
    m.state = StateOf(f.number[0]);
    return true;
}
Fields Pack(const Failed& m) { return Make({Code(m.state)}, m.why); }
bool Unpack(const Fields& f, Failed& m) {
    m = {StateOf(f.number[0]), f.text};
    return true;
}
Fields Pack(const Loaded& m) { return Make({Code(m.state), m.length}); }
bool Unpack(const Fields& f, Loaded& m) {
    m = {StateOf(f.number[0]), f.number[1]};
    // A load that succeeded has a file open, so this state contradicts the message and Build drops
    // it.
    return m.state != State::kNothingOpen;
}
Fields Pack(const Position& m) { return Make({Code(m.state), m.position, m.length}); }
bool Unpack(const Fields& f, Position& m) {
    m = {StateOf(f.number[0]), f.number[1], f.number[2]};
    // A length of 0 is one not known yet.
    return m.length == 0 || m.position <= m.length;
}
Fields Pack(const DeviceCount& m) { return Make({Code(m.state), double(m.count)}); }
bool Unpack(const Fields& f, DeviceCount& m) {
    m = {StateOf(f.number[0]), Whole(f.number[1])};
    return true;
}
Fields Pack(const Ready& m) { return Make({double(m.version)}, m.build); }
bool Unpack(const Fields& f, Ready& m) {
    m = {Whole(f.number[0]), f.text};
    return true;
}
Fields Pack(const Ended& m) { return Make({double(m.generation), Code(m.state)}); }
bool Unpack(const Fields& f, Ended& m) {
    m = {Whole32(f.number[0]), StateOf(f.number[1])};
    return true;
}
Fields Pack(const HandedOver& m) { return Make({double(m.generation), m.length}); }
bool Unpack(const Fields& f, HandedOver& m) {
    m = {Whole32(f.number[0]), f.number[1]};
    return true;
}

bool Fits(const Field& field, double n) {
    // The finite test has to stand beside the range: NaN compares false both ways and would slip
    // past the bounds, and from_chars does read "nan" and "inf".
    if (!std::isfinite(n) || n < field.least || n > field.most) return false;
    switch (field.kind) {
        case Kind::kInteger:
            return n == std::floor(n);
        case Kind::kSeconds:
            return true;
        case Kind::kState:
            return n == 0 || n == 1 || n == 2 || n == 6;
    }
    return false;
}

// Seconds are written in the shortest form that reads back as the same double, independent of
// locale; the other kinds go through an integer, so they never get a fraction or exponent. 32
// characters are enough for either.
void AppendNumber(std::string& out, const Field& field, double n) {
    char digits[32];
    const auto written =
        field.kind == Kind::kSeconds
            ? std::to_chars(digits, digits + sizeof digits, n)
            : std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(n));
    out += ' ';
    out.append(digits, written.ptr);
}

// Checks no ranges: a value out of bounds is written as it is and refused by the reading side. A
// Load with id 5, generation 3 and name "a.mp3" becomes "load 5 3", a line break, then "a.mp3".
// The descriptor is not in the bytes; the sender gets it from DescriptorOf.
std::string Write(const Shape& shape, std::uint32_t id, const Fields& fields) {
    std::string out = shape.name;
    if (shape.direction != Direction::kEvent) {
        char digits[16];
        out += ' ';
        out.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    }
    for (std::size_t i = 0; i < shape.numbers; ++i)
        AppendNumber(out, shape.fields[i], fields.number[i]);
    // Written even when there is no text, since Read refuses bytes without a line break.
    out += '\n';
    if (shape.text) out += fields.text;
    return out;
}

// Takes the next word of the head, after one space.
bool Word(std::string_view& head, std::string_view& word) {
    // From " 7 12.5" this takes "7" and leaves " 12.5" for the next call. Two spaces in a row, or
    // one at the end, give an empty word and so false.
    if (head.empty() || head.front() != ' ') return false;
    head.remove_prefix(1);
    // With no further space find returns npos, and the minimum turns that into the rest of the
    // head.
    const std::size_t end = std::min(head.find(' '), head.size());
    word = head.substr(0, end);
    head.remove_prefix(end);
    return !word.empty();
}

bool ReadNumber(std::string_view word, const Field& field, double& n) {
    const char* end = word.data() + word.size();
    std::from_chars_result read{};
    if (field.kind == Kind::kSeconds) {
        read = std::from_chars(word.data(), end, n, std::chars_format::general);
    } else {
        std::int64_t whole = 0;
        read = std::from_chars(word.data(), end, whole);
        n = static_cast<double>(whole);
    }
    // The word must be used up to its last character: "12x" fails, and so does "1.5" for an
    // integer, where reading stops at the point. A number too large for its type fails through ec.
    // n may have been written even when this returns false.
    return read.ec == std::errc() && read.ptr == end && Fits(field, n);
}

// The shape, id and fields of a message of this direction, or nothing.
std::optional<std::pair<const Shape*, std::uint32_t>> Read(std::string_view bytes, int fd,
                                                           Direction direction, Fields& fields) {
    if (bytes.size() > kMaxMessageBytes) return std::nullopt;
    // Only the first line break divides head from text, so the text may hold more of them.
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::string_view head = bytes.substr(0, lineEnd);
    const std::string_view text = bytes.substr(lineEnd + 1);
    const std::string_view name = head.substr(0, std::min(head.find(' '), head.size()));
    head.remove_prefix(name.size());
    const Shape* shape = nullptr;
    for (const Shape& candidate : kShapes) {
        // A known name sent in the wrong direction finds no shape, so a reply cannot pass as a
        // command.
        if (candidate.direction == direction && name == candidate.name) shape = &candidate;
    }
    if (!shape) return std::nullopt;
    std::uint32_t id = 0;
    std::string_view word;
    if (direction != Direction::kEvent) {
        if (!Word(head, word)) return std::nullopt;
        // Reading into an unsigned 32-bit value refuses a minus sign and anything above
        // 4294967295. For an event this is skipped and the id stays 0.
        const auto read = std::from_chars(word.data(), word.data() + word.size(), id);
        if (read.ec != std::errc() || read.ptr != word.data() + word.size()) return std::nullopt;
    }
    for (std::size_t i = 0; i < shape->numbers; ++i) {
        if (!Word(head, word) || !ReadNumber(word, shape->fields[i], fields.number[i]))
            return std::nullopt;
    }
    if (!head.empty()) return std::nullopt;  // more numbers than it has
    if (!shape->text && !text.empty()) return std::nullopt;
    // Refuses both mismatches: a load without a descriptor and a play with one. No reply or event
    // takes one, so an answer that comes with a descriptor is always refused.
    if (shape->fd != (fd >= 0)) return std::nullopt;
    // Copied, because the view ends with the caller's bytes while the message lives on.
    fields.text = std::string(text);
    fields.fd = fd;
    return std::pair{shape, id};
}

// The alternative of the variant this verb names, filled from the fields.
template <typename Variant, std::size_t... I>
std::optional<Variant> Build(Verb verb, const Fields& fields, std::index_sequence<I...>) {
    std::optional<Variant> built;
    // Runs once for each alternative of the variant and acts on the one whose kVerb matches. If
    // Unpack finds fields that contradict each other, built stays empty.
    const auto tryOne = [&](auto alternative) {
        using T = decltype(alternative);
        if (T::kVerb != verb) return;
        T message;
        if (Unpack(fields, message)) built = std::move(message);
    };
    (tryOne(std::variant_alternative_t<I, Variant>{}), ...);
    return built;
}

template <typename Variant>
std::optional<Variant> Build(Verb verb, const Fields& fields) {
    return Build<Variant>(verb, fields, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace

bool IsEvent(const AnswerBody& body) {
    return std::visit([](const auto& m) { return ShapeOf(m.kVerb).direction == Direction::kEvent; },
                      body);
}

bool Answers(const AnswerBody& reply, const CommandBody& command) {
    // The order matters: events go first, then Failed is accepted for any command, then the three
    // commands with a reply of their own. What is left takes Done, so Done fits a seek but not a
    // load. Ids are not compared here; that is up to the caller.
    if (IsEvent(reply)) return false;
    if (std::holds_alternative<Failed>(reply)) return true;
    if (std::holds_alternative<Load>(command)) return std::holds_alternative<Loaded>(reply);
    if (std::holds_alternative<AskStatus>(command)) return std::holds_alternative<Position>(reply);
    if (std::holds_alternative<CountDevices>(command))
        return std::holds_alternative<DeviceCount>(reply);
    return std::holds_alternative<Done>(reply);
}

int DescriptorOf(const CommandBody& command) {
    // The commands named here must be those whose row in the table takes a descriptor.
    if (const auto* load = std::get_if<Load>(&command)) return load->fd;
    if (const auto* next = std::get_if<NextFile>(&command)) return next->fd;
    return -1;
}

const char* NameOf(Verb verb) { return ShapeOf(verb).name; }

std::string Format(const Command& command) {
    // The visit picks the Pack overload for the struct held, and its kVerb picks the row.
    return std::visit([&](const auto& m) { return Write(ShapeOf(m.kVerb), command.id, Pack(m)); },
                      command.body);
}

std::string Format(const Answer& answer) {
    return std::visit([&](const auto& m) { return Write(ShapeOf(m.kVerb), answer.id, Pack(m)); },
                      answer.body);
}

std::optional<Command> ParseCommand(std::string_view bytes, int fd) {
    Fields fields;
    const auto read = Read(bytes, fd, Direction::kCommand, fields);
    if (!read) return std::nullopt;
    auto body = Build<CommandBody>(read->first->verb, fields);
    if (!body) return std::nullopt;
    return Command{read->second, std::move(*body)};
}

std::optional<Answer> ParseAnswer(std::string_view bytes, int fd) {
    Fields fields;
    auto read = Read(bytes, fd, Direction::kReply, fields);
    // Sharing fields between the two tries is harmless: no name stands in both directions, so a
    // malformed reply fails here by its name, and an event was turned away above before any field
    // was written.
    if (!read) read = Read(bytes, fd, Direction::kEvent, fields);
    if (!read) return std::nullopt;
    auto body = Build<AnswerBody>(read->first->verb, fields);
    if (!body) return std::nullopt;
    return Answer{read->second, std::move(*body)};
}

}  // namespace vesk::engine
