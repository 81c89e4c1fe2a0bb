// startup-probe PROGRAM [RUNS]: starts PROGRAM RUNS times on the current X
// display and prints, for each run, the milliseconds from the start of the
// process to the map of its window titled "Vesk", and its resident memory 3 s
// later; then the medians. The map is seen as it happens, through
// SubstructureNotify on the root window, not by polling.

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

// The player's processes together: it and its children (the media engine).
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup-probe PROGRAM [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup-probe: no X display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // xcb only queues requests; unflushed, the mask could reach the server after the first window
    // was mapped.
    xcb_flush(c);

    std::vector<double> mapMs, rssMiB;
    for (int run = 0; run < runs; ++run) {
        // Read before the fork, so that fork and exec count as startup time.
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(argv[1], argv[1], static_cast<char*>(nullptr));
            // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent, whose waitpid below then ends the wait.
            _exit(127);
        }
        double ms = -1;
        // Ends with ms set once the window is mapped, or still -1 when the program exits or 20
        // seconds pass.
        while (ms < 0) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (!e) {
                // A null event means either an empty queue or a broken connection; only this call
                // tells them apart.
                if (xcb_connection_has_error(c)) return 2;
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                if (Clock::now() - start > std::chrono::seconds(20)) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // The top bit only marks an event sent by another client, so it is masked off before
            // comparing.
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                // Taken before the title is asked for, or that round trip would be counted too.
                const auto at = Clock::now();
                if (WindowName(c, m->window) == "Vesk")
                    ms = std::chrono::duration<double, std::milli>(at - start).count();
            }
            std::free(e);
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long kib = ResidentKiBWithChildren(pid);
        kill(pid, SIGTERM);
        // Reaps the process, so that one run has ended before the next starts.
        waitpid(pid, nullptr, 0);
        if (ms < 0 || kib < 0) {
            std::fprintf(stderr, "run %d: no window mapped\n", run + 1);
            return 1;
        }
        mapMs.push_back(ms);
        rssMiB.push_back(kib / 1024.0);
        std::printf("run %2d: mapped after %6.1f ms, resident %5.1f MiB 3 s later\n", run + 1, ms,
                    kib / 1024.0);
        std::fflush(stdout);
    }
    std::printf("median of %d: mapped after %.1f ms, resident %.1f MiB\n", runs, Median(mapMs),
                Median(rssMiB));
    xcb_disconnect(c);
    return 0;
}
