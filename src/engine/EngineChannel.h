#pragma once

#include <cstdint>
#include <string>

// The channel between the player and its engine process: a socketpair of type
// SOCK_SEQPACKET, so that every message arrives whole and alone, and a file
// descriptor can travel with one (SCM_RIGHTS). No Qt and no GStreamer here: both
// processes use it.
namespace vesk::engine {

// One message. The player sends commands ('C'); the engine answers each with one
// reply ('R') carrying the command's number, and tells of what happens on its own
// with events ('E'), which carry the number of the load they belong to.
struct Message {
    char kind = 'C';
    std::uint32_t id = 0;
    std::string verb;  // one word
    std::int64_t n = 0;
    double x = 0;
    double y = 0;
    std::string text;  // free text, last
    int fd = -1;       // travels with the message; the receiver owns what it gets
};

// The largest message either side sends; a longer one is a broken channel.
constexpr std::size_t kMaxMessageBytes = 16 * 1024;

std::string Encode(const Message& message);
bool Decode(const std::string& bytes, Message& message);

// Sends one message without raising SIGPIPE: false when the peer is gone (or the
// message does not fit). The descriptor, if any, stays the sender's.
bool Send(int socket, const Message& message);

enum class Received { kMessage, kNothing, kClosed };
// Receives one message if one is waiting (the socket is non-blocking: kNothing when
// none is). kClosed: the peer is gone or sent something that is not a message.
Received Receive(int socket, Message& message);

// A socketpair for a channel, both ends close-on-exec and non-blocking. Throws
// std::runtime_error when the system has none to give.
void MakeChannel(int ends[2]);

}  // namespace vesk::engine
