// A media engine gone wrong, for bench/term-exit: it says it is ready as the real
// engine does (same protocol, same build) and answers every command; with "flood"
// in the file bench-engine-mode beside it, from the first Play on it tells end
// events of the playing file as fast as the channel takes them, and with
// "stall-load" it never answers a load. Put beside a copy of the player as
// vesk-engine, it stands in for every engine the player starts.
//
//   flood-engine CHANNEL_FD [SINK]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

#include "EngineChannel.h"

using namespace vesk::engine;

namespace {

AnswerBody Reply(const CommandBody& command, State& state, std::uint32_t& generation) {
    if (const auto* load = std::get_if<Load>(&command)) {
        generation = load->generation;
        state = State::kStopped;
        return Loaded{state, 30};
    }
    if (std::holds_alternative<Play>(command)) state = State::kPlaying;
    if (std::holds_alternative<Pause>(command) && state == State::kPlaying) state = State::kPaused;
    if (std::holds_alternative<Stop>(command)) state = State::kStopped;
    if (std::holds_alternative<AskStatus>(command)) return Position{state, 1, 30};
    if (std::holds_alternative<CountDevices>(command)) return DeviceCount{state, 1};
    return Done{state};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = std::atoi(argv[1]);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string mode;
    const std::string self = argv[0];
    std::ifstream(self.substr(0, self.rfind('/') + 1) + "bench-engine-mode") >> mode;
    if (!Send(fd, Answer{0, Ready{kProtocolVersion, std::string(BuildId())}})) return 1;
    State state = State::kNothingOpen;
    std::uint32_t generation = 0;
    bool flooding = false;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, flooding ? 0 : -1);
        if (wait.revents & (POLLHUP | POLLERR)) return 0;
        Command command;
        switch (Receive(fd, command)) {
            case Received::kClosed:
                return 0;
            case Received::kMessage:
                if (const int passed = DescriptorOf(command.body); passed >= 0) close(passed);
                if (mode == "stall-load" && std::holds_alternative<Load>(command.body)) break;
                if (!Send(fd, Answer{command.id, Reply(command.body, state, generation)})) return 0;
                flooding = mode == "flood" && state == State::kPlaying;
                break;
            case Received::kNothing:
                break;
        }
        // A full channel holds the flood back a moment; the player may not be reading.
        if (flooding) Send(fd, Answer{0, Ended{generation, State::kStopped}});
    }
}
