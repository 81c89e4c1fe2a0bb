// vesk-engine: the player's media engine, a process of its own, so that whatever a
// file does to GStreamer (an abort, a hang) costs this process and not the player.
//
//   vesk-engine CHANNEL_FD [SINK_DESCRIPTION]
//
// The player starts it with one end of a socketpair as CHANNEL_FD and drives a
// GstMediaPlayer here over it (see EngineChannel.h for the messages). It opens no
// path: every file comes as an opened descriptor. It ends when the channel closes,
// and with its parent.
#include <fcntl.h>
#include <glib-unix.h>
#include <gst/gst.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineChannel.h"
#include "GstMediaPlayer.h"
#include "SoundDevices.h"

namespace vesk::engine {
namespace {

class Server {
public:
    Server(int channel, const std::string& sink) : channel_(channel), player_(sink) {
        player_.OnEndOfStream([this] { Tell("end"); });
        player_.OnHandOver([this] { Tell("handover", player_.GetDuration()); });
    }

    // Answers every command waiting on the channel; false once it has closed.
    bool Serve() {
        for (;;) {
            Message command;
            switch (Receive(channel_, command)) {
                case Received::kNothing:
                    return true;
                case Received::kClosed:
                    return false;
                case Received::kMessage:
                    break;
            }
            Message reply = Run(command);
            if (command.fd >= 0) close(command.fd);  // the control took a copy if it kept it
            reply.kind = 'R';
            reply.id = command.id;
            if (!Send(channel_, reply)) return false;
        }
    }

private:
    void Tell(const char* what, double x = 0) {
        Message event;
        event.kind = 'E';
        event.id = generation_;
        event.verb = what;
        event.n = player_.GetState();
        event.x = x;
        Send(channel_, event);
    }

    Message Run(Message& command) {
        Message reply;
        reply.verb = "ok";
        try {
            const std::string& verb = command.verb;
            if (verb == "load") {
                generation_ = static_cast<std::uint32_t>(command.n);
                player_.LoadOpened(TakeDescriptor(command), command.text);
                reply.x = player_.GetDuration();
            } else if (verb == "next") {
                if (command.fd >= 0)
                    player_.SetNextOpened(TakeDescriptor(command), command.text);
                else if (command.n == 1)
                    player_.ExpectNext(true);
                else
                    player_.SetNextFileName({});
            } else if (verb == "play") {
                player_.Play();
            } else if (verb == "pause") {
                player_.Pause();
            } else if (verb == "stop") {
                player_.Stop();
            } else if (verb == "seek") {
                player_.SetPosition(command.x);
            } else if (verb == "status") {
                reply.x = player_.GetPosition();
                reply.y = player_.GetDuration();
            } else if (verb == "volume") {
                player_.SetVolume(static_cast<int>(command.n));
            } else if (verb == "balance") {
                player_.SetBalance(static_cast<int>(command.n));
            } else if (verb == "devices") {
                reply.x = CountAudioOutputDevices();
            } else {
                throw MediaPlayerError("unknown command " + verb);
            }
        } catch (const std::exception& failure) {
            reply.verb = "error";
            reply.text = failure.what();
        }
        reply.n = player_.GetState();
        return reply;
    }

    static int TakeDescriptor(Message& command) {
        if (command.fd < 0) throw MediaPlayerError("no file came with the command");
        const int fd = command.fd;
        command.fd = -1;
        return fd;
    }

    int channel_;
    GstMediaPlayer player_;
    std::uint32_t generation_ = 0;
};

// No network sockets: a file that exploits a decoder gains no way out over the
// network. socket() for the internet families and raw packets fails with EACCES in
// every thread of the engine; local sockets (the channel, the sound server) and
// netlink (device discovery) are left alone. Only on x86-64, whose system call
// numbers the filter names; elsewhere the engine runs as before.
void ForbidNetworkSockets() {
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_PACKET, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        std::fprintf(stderr, "vesk-engine: cannot forbid network sockets\n");
    }
#endif
}

gboolean OnChannel(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<std::pair<Server*, GMainLoop*>*>(data);
    if (self->first->Serve()) return G_SOURCE_CONTINUE;
    g_main_loop_quit(self->second);
    return G_SOURCE_REMOVE;
}

}  // namespace
}  // namespace vesk::engine

int main(int argc, char** argv) {
    // Nothing outlives the player: not even an engine whose parent was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vesk-engine CHANNEL_FD [SINK_DESCRIPTION]\n");
        return 2;
    }
    char* end = nullptr;
    const long channel = std::strtol(argv[1], &end, 10);
    if (!end || *end || channel < 0 || fcntl(static_cast<int>(channel), F_GETFD) < 0) {
        std::fprintf(stderr, "vesk-engine: no channel on descriptor %s\n", argv[1]);
        return 2;
    }
    const int fd = static_cast<int>(channel);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    // GStreamer starts (and reads its plug-in registry) now, while the player builds
    // its window, not at the first file.
    gst_init(nullptr, nullptr);
    vesk::engine::ForbidNetworkSockets();
    try {
        vesk::engine::Server server(fd, argc > 2 ? argv[2] : "autoaudiosink");
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        std::pair<vesk::engine::Server*, GMainLoop*> context{&server, loop};
        g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      &vesk::engine::OnChannel, &context);
        // Commands sent before the loop ran are waiting already.
        if (server.Serve()) g_main_loop_run(loop);
        g_main_loop_unref(loop);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vesk-engine: %s\n", failure.what());
        return 1;
    }
    return 0;
}
