/*
 * Carries engine messages over a Unix socket, one packet per message, with a file descriptor
 * attached where a command has one. Each Send formats its message and passes the text to
 * SendBytes; each Receive takes a packet from ReceiveBytes, parses it, and assigns the caller's
 * object only once parsing has succeeded. A truncated or unparsable packet is reported like a lost
 * peer, after its descriptor is closed, so failed receives leak none. Nothing is kept between
 * calls.
 */
#include "EngineChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vesk::engine {

namespace {

bool SendBytes(int socket, const std::string& bytes, int fd) {
    if (bytes.size() > kMaxMessageBytes) return false;
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Aligned for cmsghdr because the CMSG macros access the buffer through that type.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &fd, sizeof(int));
    }
    for (;;) {
        // A failed sendmsg has queued nothing, so the retries below can reuse the same header
        // without sending a message twice.
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes.size())) return true;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer is not reading: wait a little for room, as a full pipe would.
            pollfd writable{socket, POLLOUT, 0};
            // The 200 ms limit covers one wait, not the whole call: if the room is gone again by
            // the next sendmsg, another wait begins.
            if (poll(&writable, 1, 200) > 0) continue;
        }
        return false;
    }
}

// One packet and the first descriptor that came with it (-1: none); kClosed when
// the peer is gone or the packet is cut short.
Received ReceiveBytes(int socket, std::string& bytes, int& fd) {
    // The extra byte makes an oversized packet show as a size above the limit or as MSG_TRUNC, not
    // as a message of exactly the maximum length.
    bytes.assign(kMaxMessageBytes + 1, '\0');
    iovec part{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // Close-on-exec is set as the descriptor arrives, leaving no moment in which a program
        // started by another thread could inherit it.
        got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothing : Received::kClosed;
    // Whatever descriptors came along are ours: the first is the message's, any
    // more are closed.
    fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // With a 16-byte header, as on 64-bit Linux, two descriptors give a cmsg_len of 24, and
        // (24 - 16) / 4 = 2.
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
    // Zero bytes is how a closed peer reads. MSG_CTRUNC means descriptors were dropped for lack of
    // control space.
    if (got == 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (fd >= 0) close(fd);
        fd = -1;
        return Received::kClosed;
    }
    return Received::kMessage;
}

}  // namespace

bool Send(int socket, const Command& command) {
    return SendBytes(socket, Format(command), DescriptorOf(command.body));
}

bool Send(int socket, const Answer& answer) { return SendBytes(socket, Format(answer), -1); }

Received Receive(int socket, Command& command) {
    std::string bytes;
    int fd = -1;
    const Received got = ReceiveBytes(socket, bytes, fd);
    if (got != Received::kMessage) return got;
    auto parsed = ParseCommand(bytes, fd);
    if (!parsed) {
        // Without a parsed command to own it, the descriptor is still ours to close.
        if (fd >= 0) close(fd);
        return Received::kClosed;
    }
    command = std::move(*parsed);
    return got;
}

Received Receive(int socket, Answer& answer) {
    std::string bytes;
    int fd = -1;
    const Received got = ReceiveBytes(socket, bytes, fd);
    if (got != Received::kMessage) return got;
    if (fd >= 0) {  // no answer carries one
        close(fd);
        return Received::kClosed;
    }
    auto parsed = ParseAnswer(bytes, -1);
    if (!parsed) return Received::kClosed;
    answer = std::move(*parsed);
    return got;
}

void MakeChannel(int ends[2]) {
    // On success the caller owns both ends. Being non-blocking, they make a full queue reach
    // SendBytes as EAGAIN.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throw std::runtime_error(std::string("no channel to the engine: ") + std::strerror(errno));
    }
}

}  // namespace vesk::engine
