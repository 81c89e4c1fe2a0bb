#pragma once

#include <string>

#include "EngineProtocol.h"

// The channel between the player and its engine process: a socketpair of type
// SOCK_SEQPACKET, so that every message arrives whole and alone, and a file
// descriptor can travel with one (SCM_RIGHTS). No Qt and no GStreamer here: both
// processes use it.
namespace vesk::engine {

// Sends one message without raising SIGPIPE: false when the peer is gone (or the
// message does not fit). A command's descriptor, if any, stays the sender's.
bool Send(int socket, const Command& command);
bool Send(int socket, const Answer& answer);

enum class Received {
    kMessage,
    kNothing,  // none waits (the socket is non-blocking)
    kClosed,   // the peer is gone, or sent something that is not a message
};
// Receives one message if one waits. A descriptor that came with a command is the
// receiver's; any other that came along has been closed.
Received Receive(int socket, Command& command);
Received Receive(int socket, Answer& answer);

// A socketpair for a channel, both ends close-on-exec and non-blocking. Throws
// std::runtime_error when the system has none to give.
void MakeChannel(int ends[2]);

}  // namespace vesk::engine
