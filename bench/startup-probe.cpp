// startup-probe RUNS PROGRAM...: starts each PROGRAM RUNS times on the current
// X display, in rounds whose order rotates so that a slow moment of the
// machine hits every program alike, and prints for each start the
// milliseconds from the fork to the map of its window titled "Vesk", and the
// resident memory of the program and its children 3 s later; then each
// program's medians and the ratio of its median to the first program's. The
// map is seen as it happens, through SubstructureNotify on the root window.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The call waits for the server's reply, one round trip for each window asked about. The length of
// 64 counts four-byte units, so at most 256 bytes of the title arrive. A window already destroyed
// gives no reply and one without a title gives no bytes; both come back as an empty name.
std::string WindowName(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::string name;
    if (r) {
        name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    xcb_get_property_value_length(r));
        std::free(r);
    }
    return name;
}

// The number follows the six characters of "VmRSS:"; strtol skips the blanks and stops before the
// unit. A process that is gone has no status file, and a zombie's has no such line, so both give
// -1.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The program's processes together: it and its children (the media engine).
long ResidentKiBWithChildren(pid_t pid) {
    // A -1 here skips the loop and is returned, so the caller sees that the program itself is
    // gone. A child that ended meanwhile just adds nothing: 40000, then children of -1 and 20000,
    // make 60000.
    long total = ResidentKiB(pid);
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    long child = 0;
    while (total >= 0 && children >> child) {
        const long kib = ResidentKiB(static_cast<pid_t>(child));
        if (kib > 0) total += kib;
    }
    return total;
}

// Taken by value, so the sort leaves the caller's list in run order. An even count averages the
// middle two: 10, 20, 30, 50 give 25.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A program's name and its folder's, which tell apart copies of one program.
std::string Label(const std::string& path) {
    const std::size_t name = path.rfind('/');
    if (name == std::string::npos || name == 0) return path;
    const std::size_t folder = path.rfind('/', name - 1);
    return path.substr(folder == std::string::npos ? 0 : folder + 1);
}

struct Start {
    double ms = -1;
    long kib = -1;
};

// One start of `program`: the time to its window's map, its memory 3 s later.
Start StartOnce(xcb_connection_t* c, const char* program) {
    Start result;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    pollfd x{xcb_get_file_descriptor(c), POLLIN, 0};
    while (result.ms < 0) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c)) std::exit(2);
            if (waitpid(pid, nullptr, WNOHANG) == pid) return result;
            if (Clock::now() - start > std::chrono::seconds(20)) break;
            ::poll(&x, 1, 10);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            const auto at = Clock::now();
            if (WindowName(c, m->window) == "Vesk")
                result.ms = std::chrono::duration<double, std::milli>(at - start).count();
        }
        std::free(e);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    result.kib = ResidentKiBWithChildren(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Events of this start, such as its unmap, are not the next one's.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup-probe RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int programs = argc - 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup-probe: no X display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<std::vector<double>> mapMs(programs), rssMiB(programs);
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < programs; ++k) {
            const int p = (run + k) % programs;
            const Start s = StartOnce(c, argv[2 + p]);
            if (s.ms < 0 || s.kib < 0) {
                std::fprintf(stderr, "run %d of %s: no window mapped\n", run + 1, argv[2 + p]);
                return 1;
            }
            mapMs[p].push_back(s.ms);
            rssMiB[p].push_back(s.kib / 1024.0);
            std::printf("run %2d  %-18s mapped after %6.1f ms, resident %5.1f MiB 3 s later\n",
                        run + 1, Label(argv[2 + p]).c_str(), s.ms, s.kib / 1024.0);
            std::fflush(stdout);
        }
    }
    for (int p = 0; p < programs; ++p) {
        std::printf("median of %d  %-18s mapped after %6.1f ms, resident %5.1f MiB", runs,
                    Label(argv[2 + p]).c_str(), Median(mapMs[p]), Median(rssMiB[p]));
        if (p > 0) std::printf(", %.2fx the first", Median(mapMs[p]) / Median(mapMs[0]));
        std::printf("\n");
    }
    xcb_disconnect(c);
    return 0;
}
