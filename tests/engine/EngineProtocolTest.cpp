// The messages between the player and its engine: each goes through formatting and
// parsing unchanged, and what an engine (or a player) could send that means nothing
// is refused, whatever number or verb it is dressed in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineProtocol.h"

namespace vesk::engine {
namespace {

// Each test sets text against values: Format writes a Command or an Answer as text, ParseCommand
// and ParseAnswer read it back or refuse it, and Answers judges whether a reply's kind fits a
// command. The descriptor never appears in the text; it goes to a parser as a second argument,
// with -1 for none, so acceptance depends on both. The tests share no state and can run in any
// order.
constexpr int kFd = 9;  // the parser never touches it

// The values sit where a careless format would lose something: the largest 32-bit number, a path
// with a space and a line break, and fractions such as 0.1 + 0.2, which is 0.30000000000000004 as
// a double and would come back unequal if written with fewer digits.
TEST(EngineProtocol, EveryMessageComesThroughUnchanged) {
    const std::vector<Command> commands{
        {1, Load{4'294'967'295u, "/music/a b\nc.mp3", kFd}},
        {2, NextFile{"/music/next.mp3", kFd}},
        {3, NextComing{}},
        {4, NoNext{}},
        {5, Play{}},
        {6, Pause{}},
        {7, Stop{}},
        {8, Seek{123.456789012345}},
        {9, AskStatus{}},
        {10, SetVolume{-4000}},
        {11, SetBalance{4000}},
        {4'294'967'295u, CountDevices{}},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(Format(command));
        // The commands compare equal only if the descriptor comes back too, so DescriptorOf has to
        // supply kFd for Load and NextFile; -1 would get those two refused.
        EXPECT_EQ(ParseCommand(Format(command), DescriptorOf(command.body)), command);
        EXPECT_FALSE(ParseAnswer(Format(command), -1)) << "a command is no answer";
    }
    // Answers to a command carry its number, while the events at the end carry 0. A position may
    // equal its length, as in 300 of 300, and a length of 0 sets no upper bound, so 12 of 0
    // passes.
    const std::vector<Answer> answers{
        {1, Done{State::kPlaying}},
        {2, Failed{State::kNothingOpen, "cannot open /a.mp3\nsecond line"}},
        {3, Loaded{State::kStopped, 0.1 + 0.2}},
        {4, Position{State::kPaused, 300, 300}},
        {5, Position{State::kPlaying, 12, 0}},  // a length not known yet
        {6, DeviceCount{State::kStopped, kMostDevices}},
        {0, Ready{kProtocolVersion, std::string(BuildId())}},
        {0, Ended{4'294'967'295u, State::kStopped}},
        {0, HandedOver{7, kLongestSeconds}},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(Format(answer));
        EXPECT_EQ(ParseAnswer(Format(answer), -1), answer);
        EXPECT_FALSE(ParseCommand(Format(answer), -1)) << "an answer is no command";
    }
}

TEST(EngineProtocol, WhatMeansNothingIsRefused) {
    // Read "position 1 2 301 300" as command number 1, state 2, 301 seconds into 300. Many entries
    // differ from a valid message in one detail, so a parser that grows more lenient there fails
    // on that entry.
    const char* const answers[] = {
        "position 1 2 -1234.5 -300\n",  // before the start
        "position 1 2 1e300 1e300\n",   // beyond a day
        "loaded 1 0 86400.5\n",
        "position 1 2 nan 5\n",
        "position 1 2 5 inf\n",
        "position 1 2 301 300\n",  // beyond the length
        "done 1 3\n",              // no such state
        "done 1 -0.5\n",
        "loaded 1 6 10\n",  // loaded, yet nothing open
        "device-count 1 0 1e300\n",
        "device-count 1 0 1.5\n",
        "device-count 1 0 -1\n",
        "done -1 0\n",  // the command's number
        "done 4294967296 0\n",
        "done 1 0 0\n",  // a number too many
        "done 1\n",      // one too few
        "done 1 0",      // no end of line
        "done 1 0\ntext",
        "done  1 0\n",
        "done 1 +2\n",
        "done 0x1 0\n",
        "ended 3 1 0\n",  // an event has no number of a command
        "ended 4294967296 0\n",
        "handed-over 1 -1\n",
        "ready -1\nbuild",
        "Done 1 0\n",
        "end 1 0\n",
        "play 1\n",
        "",
        "\n",
    };
    // The -1 matters: an answer with a descriptor is refused whatever its text, which would hide a
    // fault in the text check.
    for (const char* bytes : answers) EXPECT_FALSE(ParseAnswer(bytes, -1)) << bytes;
    EXPECT_FALSE(ParseAnswer(std::string("done 1 0\n") + std::string(kMaxMessageBytes, 'x'), -1));

    // The limits are tested one step outside: -4000 is a valid volume in the round trip and -4001
    // is refused here. "1e-400x" pairs a number too small for a double with a stray letter.
    const char* const commands[] = {
        "volume 1 1\n",  // louder than full
        "volume 1 -4001\n", "balance 1 4001\n",  "balance 1 0.5\n",
        "seek 1 -1\n",      "seek 1 nan\n",      "seek 1 86401\n",
        "seek 1 1e-400x\n", "load 1 -1\n/a.mp3", "load 1 4294967296\n/a.mp3",
        "play 1\nextra",    "status\n",          "next 1 1\n",
    };
    for (const char* bytes : commands) EXPECT_FALSE(ParseCommand(bytes, -1)) << bytes;
}

// The same bytes pass or fail by the descriptor alone.
TEST(EngineProtocol, DescriptorsOnlyWhereTheVerbTakesOne) {
    EXPECT_TRUE(ParseCommand("load 1 1\n/a.mp3", kFd));
    EXPECT_FALSE(ParseCommand("load 1 1\n/a.mp3", -1)) << "a load without its file";
    EXPECT_TRUE(ParseCommand("next-file 1\n/a.mp3", kFd));
    EXPECT_FALSE(ParseCommand("next-file 1\n/a.mp3", -1));
    EXPECT_FALSE(ParseCommand("play 1\n", kFd)) << "a descriptor nothing asked for";
    EXPECT_FALSE(ParseAnswer("done 1 0\n", kFd)) << "no answer carries one";
}

TEST(EngineProtocol, RepliesOfTheRightKindOnly) {
    struct Case {
        CommandBody command;
        AnswerBody reply;
        bool answers;
    };
    // Commands that ask for data need the reply that carries it, so a bare Done does not satisfy
    // Load or AskStatus.
    const Case cases[] = {
        {Load{1, "/a.mp3", kFd}, Loaded{State::kStopped, 3}, true},
        {Load{1, "/a.mp3", kFd}, Failed{State::kNothingOpen, "no"}, true},
        {Load{1, "/a.mp3", kFd}, Done{State::kStopped}, false},
        {AskStatus{}, Position{State::kPlaying, 1, 3}, true},
        {AskStatus{}, Done{State::kPlaying}, false},
        {CountDevices{}, DeviceCount{State::kStopped, 1}, true},
        {CountDevices{}, Position{State::kStopped, 0, 0}, false},
        {Play{}, Done{State::kPlaying}, true},
        {Play{}, Loaded{State::kPlaying, 3}, false},
        {Play{}, Ended{1, State::kStopped}, false},
    };
    for (const Case& c : cases) {
        // Answers sees only the bodies; the number 1 is there just so that Format can print the
        // pair on failure.
        EXPECT_EQ(Answers(c.reply, c.command), c.answers)
            << Format(Command{1, c.command}) << " / " << Format(Answer{1, c.reply});
    }
}

}  // namespace
}  // namespace vesk::engine
