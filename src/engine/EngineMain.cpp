// vesk-engine: the player's media engine, a process of its own, so that whatever a
// file does to GStreamer (an abort, a hang) costs this process and not the player.
//
//   vesk-engine CHANNEL_FD [SINK_DESCRIPTION]
//
// The player starts it with one end of a socketpair as CHANNEL_FD and drives a
// GstMediaPlayer here over it (see EngineProtocol.h for the messages). It opens no
// path: every file comes as an opened descriptor. Once GStreamer has started it
// can open no network socket and write no file but its sound devices (see
// Confinement.h). It ends when the channel closes, and with its parent.
#include <fcntl.h>
#include <glib-unix.h>
#include <gst/gst.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Confinement.h"
#include "EngineChannel.h"
#include "GstMediaPlayer.h"
#include "SoundDevices.h"

namespace vesk::engine {
namespace {

// A time as the player takes it: finite, within a day.
double Seconds(double seconds) {
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongestSeconds) : 0.0;
}

class Server {
public:
    Server(int channel, const std::string& sink) : channel_(channel), player_(sink) {
        player_.OnEndOfStream([this] { Tell(Ended{generation_, Now()}); });
        player_.OnNextTrack([this] { Tell(HandedOver{generation_, Length()}); });
        // Nothing can connect to it again from here: a new engine will.
        player_.OnSoundServerLost([] { _exit(0); });
    }

    // What needs a new socket is done now, before the engine may make none: the
    // connections to the sound server, and the count of sound outputs (which asks
    // the server too) for the first command that wants it.
    void ConnectBeforeSealing() {
        if (player_.ConnectSoundServer()) devices_ = CountAudioOutputDevices();
    }

    // GStreamer has started: commands are taken from now on.
    bool SayReady() {
        return Send(channel_, Answer{0, Ready{kProtocolVersion, std::string(BuildId())}});
    }

    // Answers one command, if one waits; false once the channel has closed (or
    // carried something that is not a command). The main loop's poll comes back at
    // once while more wait.
    bool Serve() {
        Command command;
        switch (Receive(channel_, command)) {
            case Received::kNothing:
                return true;
            case Received::kClosed:
                return false;
            case Received::kMessage:
                break;
        }
        AnswerBody reply = Run(command.body);
        // The control took a copy of a descriptor it kept.
        if (const int fd = DescriptorOf(command.body); fd >= 0) close(fd);
        return Send(channel_, Answer{command.id, std::move(reply)});
    }

private:
    void Tell(AnswerBody event) { Send(channel_, Answer{0, std::move(event)}); }

    State Now() const { return player_.GetState(); }
    double Length() const { return Seconds(player_.GetDuration()); }

    AnswerBody Run(CommandBody& command) {
        try {
            return std::visit([this](auto& c) { return Do(c); }, command);
        } catch (const std::exception& failure) {
            return Failed{Now(), failure.what()};
        }
    }

    AnswerBody Do(Load& c) {
        generation_ = c.generation;
        player_.LoadOpened(std::exchange(c.fd, -1), c.name);
        return Loaded{Now(), Length()};
    }
    AnswerBody Do(NextFile& c) {
        player_.SetNextOpened(std::exchange(c.fd, -1), c.name);
        return Done{Now()};
    }
    AnswerBody Do(NextComing&) {
        player_.ExpectNext(true);
        return Done{Now()};
    }
    AnswerBody Do(NoNext&) {
        player_.SetNextFileName({});
        return Done{Now()};
    }
    AnswerBody Do(Play&) {
        player_.Play();
        return Done{Now()};
    }
    AnswerBody Do(Pause&) {
        player_.Pause();
        return Done{Now()};
    }
    AnswerBody Do(Stop&) {
        player_.Stop();
        return Done{Now()};
    }
    AnswerBody Do(Seek& c) {
        player_.SetPosition(c.seconds);
        return Done{Now()};
    }
    AnswerBody Do(AskStatus&) {
        const double length = Length();
        const double position = Seconds(player_.GetPosition());
        return Position{Now(), length > 0 ? std::min(position, length) : position, length};
    }
    AnswerBody Do(SetVolume& c) {
        player_.SetVolume(c.hundredthsDb);
        return Done{Now()};
    }
    AnswerBody Do(SetBalance& c) {
        player_.SetBalance(c.hundredthsDb);
        return Done{Now()};
    }
    AnswerBody Do(CountDevices&) {
        const int count = devices_ ? *devices_ : CountAudioOutputDevices();
        return DeviceCount{Now(), std::clamp(count, 0, kMostDevices)};
    }

    int channel_;
    GstMediaPlayer player_;
    std::optional<int> devices_;
    std::uint32_t generation_ = 0;
};

// The files the sink was set to write (a test's WAV recorder, a filesink's location),
// made now so that they can be granted before the engine forbids every other write.
std::vector<std::string> FilesTheSinkWrites(const std::string& sink) {
    std::vector<std::string> files;
    if (sink.find("filesink") == std::string::npos) return files;  // the player's own sink
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(sink.c_str(), TRUE, &error);
    g_clear_error(&error);
    if (!bin) return files;  // the player reports it at the first load
    gst_object_ref_sink(bin);
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        gchar* location = nullptr;
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "filesink") == 0)
            g_object_get(element, "location", &location, nullptr);
        if (location) {
            const int fd = open(location, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
            if (fd >= 0) {
                close(fd);
                files.emplace_back(location);
            }
            g_free(location);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    gst_object_unref(bin);
    return files;
}

// A file that exploits a decoder gains no way out over the network, can write no
// file (not the user's, and not the plug-in registry GStreamer has just read), run
// no program, reach no other process and no socket but the sound server's (see
// Confinement.h).
// A kernel without Landlock (before 5.13, or with it switched off) confines no
// writes; the engine runs as before there, quietly, as an engine starts for every
// track. A confinement that fails where the kernel has it is said.
//
// First the writes, before the engine has a thread of its own (Landlock holds for
// the threads started after it).
void ForbidWrites(const std::string& sink) {
    // The sound client makes its runtime folder when it first connects, a write
    // that would be refused (and said on stderr) from now on.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        mkdir((std::string(runtime) + "/pulse").c_str(), 0700);
    if (ForbidFileWrites(FilesTheSinkWrites(sink)) == Confined::kFailed)
        std::fprintf(stderr, "vesk-engine: cannot forbid file writes\n");
}

// Then, once it has connected to the sound server, the system calls (in every
// thread) and the limits.
void Seal() {
    if (RestrictSystemCalls() == Confined::kFailed)
        std::fprintf(stderr, "vesk-engine: cannot restrict its system calls\n");
    if (LimitResources() == Confined::kFailed)
        std::fprintf(stderr, "vesk-engine: cannot limit its resources\n");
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
    // Run from a descriptor the player holds, the process would be named by its number.
    prctl(PR_SET_NAME, "vesk-engine");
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
    g_set_application_name("Vesk");  // the sound server's name for the client
    const std::string sink = argc > 2 ? argv[2] : "autoaudiosink";
    vesk::engine::ForbidWrites(sink);
    try {
        vesk::engine::Server server(fd, sink);
        server.ConnectBeforeSealing();
        vesk::engine::Seal();
        if (!server.SayReady()) return 1;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        std::pair<vesk::engine::Server*, GMainLoop*> context{&server, loop};
        GSource* commands =
            g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
        g_source_set_callback(commands, G_SOURCE_FUNC(&vesk::engine::OnChannel), &context, nullptr);
        // Nothing in a command runs the main loop again, so the source need not be
        // blocked while it is dispatched; blocked, GLib takes the channel out of its
        // poll and puts it back each time, two wake-ups of its own per command.
        g_source_set_can_recurse(commands, TRUE);
        g_source_attach(commands, nullptr);
        g_source_unref(commands);
        // Commands sent before the loop ran are waiting already: the poll finds them.
        g_main_loop_run(loop);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vesk-engine: %s\n", failure.what());
        _exit(1);
    }
    // Nothing is left to flush, and what runs at exit in a test build (a leak
    // check that traces the process from a process of its own) is refused now.
    _exit(0);
}
