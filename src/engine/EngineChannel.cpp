/*
 * Turns messages into single packets and back: a head line of six fields, then the free text, with
 * a descriptor travelling beside the bytes as ancillary data. Send builds on Encode and Receive on
 * Decode, and both go by the same size limit. Receive returns at once when nothing is waiting,
 * while Send may wait a while for room.
 */
#include "EngineChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vesk::engine {

std::string Encode(const Message& message) {
    char head[160];
    // Seventeen significant digits bring a double back exactly. Kind C, id 7, verb go, n 0, x 1.5
    // and y 0 give "C 7 go 0 1.5 0". The verb must be one word of 1 to 31 characters, because
    // Decode splits the head at blanks and an empty verb would shift the fields after it.
    std::snprintf(head, sizeof head, "%c %" PRIu32 " %s %" PRId64 " %.17g %.17g\n", message.kind,
                  message.id, message.verb.c_str(), message.n, message.x, message.y);
    return head + message.text;
}

bool Decode(const std::string& bytes, Message& message) {
    // Only the first newline ends the head, so the text may hold more of them.
    const auto end = bytes.find('\n');
    if (end == std::string::npos) return false;
    const std::string head = bytes.substr(0, end);
    char kind = 0;
    char verb[32] = {};
    std::uint32_t id = 0;
    std::int64_t n = 0;
    double x = 0;
    double y = 0;
    if (std::sscanf(head.c_str(), "%c %" SCNu32 " %31s %" SCNd64 " %lf %lf", &kind, &id, verb, &n,
                    &x, &y) != 6) {
        return false;
    }
    // Nothing is stored until all six fields have been read, so a failed call leaves the message
    // as it was. The descriptor is not touched here.
    message.kind = kind;
    message.id = id;
    message.verb = verb;
    message.n = n;
    message.x = x;
    message.y = y;
    message.text = bytes.substr(end + 1);
    return true;
}

bool Send(int socket, const Message& message) {
    const std::string bytes = Encode(message);
    if (bytes.size() > kMaxMessageBytes) return false;
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (message.fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // CMSG_FIRSTHDR reads the control pointer and length from the header, so both must be set
        // before it.
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &message.fd, sizeof(int));
    }
    for (;;) {
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes.size())) return true;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer is not reading: wait a little for room, as a full pipe would.
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(socket, &writable);
            // Room within 200 ms leads to another try, with a fresh wait if that one fails too; a
            // timeout ends in false.
            timeval wait{0, 200'000};
            if (select(socket + 1, nullptr, &writable, nullptr, &wait) > 0) continue;
        }
        return false;
    }
}

// The message is changed only when the result is kMessage. Its old fd is then overwritten without
// being closed, so a caller reusing the object must have dealt with it first.
Received Receive(int socket, Message& message) {
    std::string bytes(kMaxMessageBytes, '\0');
    iovec part{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Holds up to four descriptors, so that surplus ones can be received and closed; if some do
    // not fit, MSG_CTRUNC is set and the packet is refused.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothing : Received::kClosed;
    // Whatever descriptors came along are ours: the first is the message's, any
    // more are closed.
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len includes the control header: with a 16-byte header, two descriptors make 24,
        // and (24 - 16) / 4 is 2.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (fd < 0)
                fd = received;
            else
                close(received);
        }
    }
    bytes.resize(static_cast<std::size_t>(got));
    // Zero bytes is how a closed peer shows. On this path the caller gets no descriptor, so one
    // that arrived is closed here or it would leak.
    if (got == 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !Decode(bytes, message)) {
        if (fd >= 0) close(fd);
        return Received::kClosed;
    }
    message.fd = fd;
    return Received::kMessage;
}

void MakeChannel(int ends[2]) {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throw std::runtime_error(std::string("no channel to the engine: ") + std::strerror(errno));
    }
}

}  // namespace vesk::engine
