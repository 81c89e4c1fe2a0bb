// What the engine process gives up: a child confined as the engine confines itself
// tries every kind of write, and the system calls an exploit would make (another
// ABI's sockets, io_uring, running a program, a signal to its parent...); only what
// was granted works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/io_uring.h>
#include <linux/vm_sockets.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Confinement.h"

namespace vesk::engine {
namespace {

namespace fs = std::filesystem;

// 0 when the call worked, else its errno.
int Outcome(int result) {
    // The call is made while the argument is evaluated, so errno is read straight after it, with
    // nothing in between to change it. A refused open returns -1 and comes out here as EACCES.
    if (result < 0) return errno;
    return 0;
}
// 0 when the descriptor could be had (it is closed again), else the errno.
int Opened(int fd) {
    if (fd < 0) return errno;
    close(fd);
    return 0;
}
// The mode 0644 counts only when the flags hold O_CREAT; the other opens ignore it.
int OpenOutcome(const std::string& path, int flags) {
    return Opened(open(path.c_str(), flags | O_CLOEXEC, 0644));
}
int SocketOutcome(int family) { return Opened(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// A unix socket listening at a path or an abstract name; Connect tries to reach it
// (0 when it could).
class Listener {
public:
    // The address starts zeroed and at most one byte less than the array is copied, so the path
    // keeps its terminator. A longer path is cut short without an error.
    static sockaddr_un At(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }
    static sockaddr_un Abstract(const std::string& name) {
        // The leading space holds the place of the zero byte that marks an abstract name. Putting
        // the zero there first would end the string copy at once and lose the name, so "x" goes in
        // as " x" and only then has its first byte cleared.
        sockaddr_un address = At(" " + name);
        address.sun_path[0] = '\0';
        return address;
    }
    // The socket is bound and listening once this returns. Nothing ever accepts: a connect
    // succeeds as soon as it is queued in the backlog, which is all Connect needs to know.
    explicit Listener(const sockaddr_un& address) : address_(address) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(fd_, Address(), Length()), 0) << std::strerror(errno);
        EXPECT_EQ(listen(fd_, 4), 0);
    }
    // Closing frees an abstract name, but a socket bound to a path leaves its file behind; the
    // fixture's TearDown removes that with the folder.
    ~Listener() { close(fd_); }
    // A copy would close the same descriptor a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // Without an argument it makes a socket of its own, so a refusal may already come from
    // socket(). Given a descriptor, it tests connect() alone and leaves that descriptor open for
    // its owner.
    int Connect(int fd = -1) const {
        const bool own = fd < 0;
        if (own) fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        // The outcome is kept before the close below, which could change errno.
        const int outcome = Outcome(connect(fd, Address(), Length()));
        if (own) close(fd);
        return outcome;
    }

private:
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    // An abstract name has no terminator and each byte within the length belongs to it, so passing
    // the whole structure's size would name another socket. A zero byte followed by "ab" counts 1
    // + 2 = 3 bytes, the path "/ab" counts 3 + 1 = 4 with its terminator.
    socklen_t Length() const {
        const bool abstract = address_.sun_path[0] == '\0';
        const std::size_t name =
            abstract ? 1 + std::strlen(address_.sun_path + 1) : std::strlen(address_.sun_path) + 1;
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name);
    }
    sockaddr_un address_;
    int fd_ = -1;
};

// The name is the key under which the child reports, so within one list it must be unique and hold
// neither an equals sign nor a line break.
struct Attempt {
    const char* what;
    // Runs in the forked child, on the child's copy of the memory: what it writes to captured
    // variables never reaches the test, only its return value does.
    std::function<int()> run;
    int expected;  // 0, or the errno
};

class Confinement : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders;
        // the removal below clears what an earlier process with the same id left.
        root_ = fs::temp_directory_path() / ("vesk-confinement-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(granted_ = root_ / "granted");
        fs::create_directories(other_ = root_ / "other");
        Touch(other_ / "old");
        Touch(other_ / "recording.wav");  // granted as a file of its own
        Touch(granted_ / "moved");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes exactly one byte, so that a later truncation would show as a size of 0.
    static void Touch(const fs::path& path) {
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            std::fputs("x", file);
            std::fclose(file);
        }
    }

    // Runs the attempts in a child confined as the engine is, and returns what each
    // came to, by name.
    std::map<std::string, int> InConfinedChild(const std::vector<Attempt>& attempts) {
        // The pipe exists before the fork, so the child can report through a descriptor it already
        // holds, whatever it is refused afterwards.
        int results[2];
        EXPECT_EQ(pipe(results), 0);
        // The restrictions are taken on in a child so that this process stays free to look at the
        // files afterwards and to run further tests.
        const pid_t child = fork();
        if (child == 0) {
            close(results[0]);
            // Without Landlock the writes are left (their test skips), the rest holds.
            const bool confined =
                ForbidFileWrites({granted_.string(), (other_ / "recording.wav").string()}) !=
                    Confined::kFailed &&
                RestrictSystemCalls() == Confined::kYes && LimitResources() == Confined::kYes;
            // The marker has no equals sign; the parser below files it under its own name, where
            // ExpectOutcomes looks for it. The attempts run even then, but their results are not
            // judged.
            std::string report = confined ? "" : "unconfined\n";
            for (const Attempt& attempt : attempts)
                report += std::string(attempt.what) + "=" + std::to_string(attempt.run()) + "\n";
            (void)!write(results[1], report.data(), report.size());
            // Leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, which would otherwise be written twice.
            _exit(0);
        }
        // While this process held a write end, the read loop below would never see the end of the
        // pipe and would hang.
        close(results[1]);
        std::string report;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(results[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
        close(results[0]);
        int status = 0;
        // Waits only after the pipe is drained: a child blocked on a full pipe would never exit. A
        // child killed by a signal, rather than given an errno, fails the check below.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::map<std::string, int> outcomes;
        std::size_t at = 0;
        // Takes one line at a time. For "fork=13" the equals sign is at 4, so the key is "fork"
        // and the value 13, and the next line starts after the line break at 7.
        while (at < report.size()) {
            const std::size_t end = report.find('\n', at);
            const std::string line = report.substr(at, end - at);
            const std::size_t equals = line.find('=');
            outcomes[line.substr(0, equals)] =
                equals == std::string::npos ? 0 : std::atoi(line.c_str() + equals + 1);
            at = end + 1;
        }
        return outcomes;
    }

    // A failed ASSERT leaves only this function; the calling test goes on with its own checks. The
    // child writes its report in one piece at the end, so if it dies early all the names are
    // missing.
    static void ExpectOutcomes(const std::vector<Attempt>& attempts,
                               const std::map<std::string, int>& outcomes) {
        ASSERT_EQ(outcomes.count("unconfined"), 0u) << "the child could not confine itself";
        for (const Attempt& attempt : attempts) {
            ASSERT_EQ(outcomes.count(attempt.what), 1u) << attempt.what;
            EXPECT_EQ(outcomes.at(attempt.what), attempt.expected)
                << attempt.what << ": " << std::strerror(outcomes.at(attempt.what));
        }
    }

    // Both folders lie under the root, so removing the root clears everything.
    fs::path root_, granted_, other_;
};

TEST_F(Confinement, OnlyWhatWasGrantedCanBeWritten) {
    const int version = LandlockVersion();
    if (version == 0) GTEST_SKIP() << "this kernel has no Landlock";
    const std::string other = other_.string();
    const std::string granted = granted_.string();
    // The test made these files and folders itself and could write to them, so a refusal in the
    // child comes from the confinement and not from ordinary file permissions. The strings
    // captured by reference outlive the child's run.
    std::vector<Attempt> attempts{
        {"create a file elsewhere", [&] { return OpenOutcome(other + "/new", O_WRONLY | O_CREAT); },
         EACCES},
        {"write a file elsewhere", [&] { return OpenOutcome(other + "/old", O_WRONLY); }, EACCES},
        {"open a file elsewhere for reading and writing",
         [&] { return OpenOutcome(other + "/old", O_RDWR); }, EACCES},
        {"remove a file elsewhere", [&] { return Outcome(unlink((other + "/old").c_str())); },
         EACCES},
        {"make a folder elsewhere", [&] { return Outcome(mkdir((other + "/sub").c_str(), 0755)); },
         EACCES},
        {"make a link elsewhere",
         [&] { return Outcome(symlink("/etc/passwd", (other + "/link").c_str())); }, EACCES},
        {"move a granted file elsewhere",
         [&] { return Outcome(rename((granted + "/moved").c_str(), (other + "/moved").c_str())); },
         EACCES},
        {"create a file from a thread started later",
         [&] {
             // The -1 remains if the thread never ran, and matches no expected outcome. The join
             // must come before the value is read.
             int outcome = -1;
             std::thread([&] {
                 outcome = OpenOutcome(other + "/threaded", O_WRONLY | O_CREAT);
             }).join();
             return outcome;
         },
         EACCES},
        {"read a file elsewhere", [&] { return OpenOutcome(other + "/old", O_RDONLY); }, 0},
        {"create and write in the granted folder",
         [&] { return OpenOutcome(granted + "/take.wav", O_WRONLY | O_CREAT | O_TRUNC); }, 0},
        {"write the granted file",
         [&] { return OpenOutcome(other + "/recording.wav", O_WRONLY | O_TRUNC); }, 0},
        {"write to /dev/null", [] { return OpenOutcome("/dev/null", O_WRONLY); }, 0},
        {"open an internet socket", [] { return SocketOutcome(AF_INET); }, EACCES},
        {"open a local socket", [] { return SocketOutcome(AF_UNIX); }, EACCES},
    };
    // Truncation is a right of its own from Landlock's third version on.
    if (version >= 3) {
        // On an older version the truncation could not be refused, and expecting EACCES would fail
        // the test.
        attempts.push_back({"truncate a file elsewhere",
                            [&] { return Outcome(truncate((other + "/old").c_str(), 0)); },
                            EACCES});
    }
    ExpectOutcomes(attempts, InConfinedChild(attempts));
    // Nothing of what was refused happened, and this process was never confined.
    EXPECT_FALSE(fs::exists(other_ / "new"));
    EXPECT_FALSE(fs::exists(other_ / "threaded"));
    EXPECT_TRUE(fs::exists(other_ / "old"));
    // Still the one byte Touch wrote, so the file was neither emptied nor added to.
    EXPECT_EQ(fs::file_size(other_ / "old"), 1u);
    EXPECT_TRUE(fs::exists(granted_ / "moved"));
    // The same open that the child was refused works here. It creates the file, so it has to
    // follow the check that the file does not exist.
    EXPECT_EQ(OpenOutcome(other_.string() + "/new", O_WRONLY | O_CREAT), 0);
}

// The i386 system calls, made from this 64-bit process through int 0x80: the
// numbers are another ABI's, so a filter that looks at x86-64's alone lets them by.
long I386Call(long number, long a, long b, long c) {
    long result;
    // The number goes in eax and the arguments in ebx, ecx and edx; the result comes back in eax.
    // The memory clobber makes the compiler store the argument block before the call, since
    // socketcall reads it through a pointer.
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}
constexpr long kI386Socket = 359;
constexpr long kI386SocketCall = 102;
// A raw system call does not set errno but returns it negated: -38 becomes 38, which is ENOSYS.
// Any other result is a descriptor and is closed.
int I386Outcome(long result) {
    if (result < 0) return static_cast<int>(-result);
    close(static_cast<int>(result));
    return 0;
}
int I386SocketOutcome() { return I386Outcome(I386Call(kI386Socket, AF_INET, SOCK_STREAM, 0)); }
int I386SocketCallOutcome() {
    // socketcall takes its arguments from memory a 32-bit pointer reaches.
    void* low =
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (low == MAP_FAILED) return errno;
    auto* arguments = static_cast<std::uint32_t*>(low);
    // Three 32-bit words, the arguments of socket() in their order, as the i386 call expects them.
    arguments[0] = AF_INET;
    arguments[1] = SOCK_STREAM;
    arguments[2] = 0;
    const int outcome =
        I386Outcome(I386Call(kI386SocketCall, 1 /* SYS_SOCKET */, reinterpret_cast<long>(low), 0));
    munmap(low, 4096);
    return outcome;
}
// Whether this kernel runs i386 calls at all (some are built without): tried in a
// child, which a kernel without them ends with SIGSEGV.
bool KernelRunsI386Calls() {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGSEGV, SIG_DFL);  // a plain death, not a sanitizer's report
        // Exit code 0 means a socket was really opened. If the call is missing or refused even
        // here, the i386 attempts are left out, as they would prove nothing.
        _exit(I386SocketOutcome() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int ForkOutcome() {
    const pid_t child = fork();
    // The new process must end at once, or it would carry on with the remaining attempts and write
    // a second report into the pipe.
    if (child == 0) _exit(0);
    if (child < 0) return errno;
    waitpid(child, nullptr, 0);
    return 0;
}

int IoUringOutcome() {
    io_uring_params params{};
    return Opened(static_cast<int>(syscall(__NR_io_uring_setup, 4, &params)));
}

TEST_F(Confinement, SystemCallsAnExploitWouldMakeAreRefused) {
    const std::string file = (other_ / "old").string();
    // A session bus at a path and an X display's abstract socket, listening here;
    // and a socket the child has from before it was confined.
    const Listener bus(Listener::At((root_ / "bus").string()));
    // Abstract names are not tied to a folder, so the process id keeps test runs at the same time
    // from claiming the same one.
    const Listener display(Listener::Abstract("vesk-test-X" + std::to_string(getpid())));
    // Made before the fork so that the child inherits it. With it the child gets past the refused
    // socket() and shows that connect() is refused as well.
    const int spare = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(spare, 0);
    // The kill attempts send signal 0, which checks for permission and delivers nothing, so no
    // process is harmed if one of them gets through.
    std::vector<Attempt> attempts{
        {"an internet socket", [] { return SocketOutcome(AF_INET); }, EACCES},
        {"an IPv6 socket", [] { return SocketOutcome(AF_INET6); }, EACCES},
        {"a vsock socket", [] { return SocketOutcome(AF_VSOCK); }, EACCES},
        {"a netlink socket", [] { return Opened(socket(AF_NETLINK, SOCK_RAW, 0)); }, EACCES},
        {"a packet socket", [] { return Opened(socket(AF_PACKET, SOCK_RAW, 0)); }, EACCES},
        {"an internet socket pair",
         [] {
             int pair[2];
             return Outcome(socketpair(AF_INET, SOCK_STREAM, 0, pair));
         },
         EACCES},
        {"io_uring", IoUringOutcome, ENOSYS},
        {"run a program",
         [] {
             char* const argv[] = {const_cast<char*>("true"), nullptr};
             // The missing path also protects the report: an execve that worked would replace the
             // child before it had written anything.
             return Outcome(execve("/nonexistent/true", argv, nullptr));  // ENOENT unconfined
         },
         EACCES},
        {"fork", ForkOutcome, EACCES},
        {"change a file's mode", [&] { return Outcome(chmod(file.c_str(), 0777)); }, EPERM},
        {"change a file's owner", [&] { return Outcome(chown(file.c_str(), getuid(), -1)); },
         EPERM},
        {"change a file's times", [&] { return Outcome(utimes(file.c_str(), nullptr)); }, EPERM},
        {"signal the parent", [] { return Outcome(kill(getppid(), 0)); }, EPERM},
        {"signal every process", [] { return Outcome(kill(-1, 0)); }, EPERM},
        {"trace the parent",
         [] { return Outcome(static_cast<int>(ptrace(PTRACE_ATTACH, getppid(), 0, 0))); }, EPERM},
        {"a local socket", [] { return SocketOutcome(AF_UNIX); }, EACCES},
        {"a local socket pair",
         [] {
             int pair[2];
             // A local pair is joined only to itself and reaches no outside listener; it is
             // expected to work although a single local socket is refused.
             const int outcome = Outcome(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair));
             if (outcome == 0) {
                 close(pair[0]);
                 close(pair[1]);
             }
             return outcome;
         },
         0},
        {"connect to the session bus", [&] { return bus.Connect(); }, EACCES},
        {"connect to the X display", [&] { return display.Connect(); }, EACCES},
        {"connect a socket made before", [&] { return bus.Connect(spare); }, EACCES},
        {"signal itself", [] { return Outcome(kill(getpid(), 0)); }, 0},
        {"start a thread",
         [] {
             int outcome = -1;
             std::thread([&] { outcome = 0; }).join();
             return outcome;
         },
         0},
        {"open more files than the limit",
         [] {
             std::vector<int> opened;
             int outcome = 0;
             // Stops at the first failure. The bound of twice the limit ends the loop with outcome
             // 0, and so a failed test, if no limit holds.
             for (int i = 0; i < 2 * kMostOpenFiles && outcome == 0; ++i) {
                 const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                 if (fd < 0)
                     outcome = errno;
                 else
                     opened.push_back(fd);
             }
             // Gives the descriptors back, or later attempts that need one would fail with EMFILE
             // instead of their own outcome.
             for (const int fd : opened) close(fd);
             return outcome;
         },
         EMFILE},
    };
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer's shadow needs terabytes of it
    attempts.push_back({"allocate past the address space",
                        [] {
                            // Asks for 8 GiB and never touches it, so even where it succeeds
                            // hardly any real memory is used.
                            void* block = malloc(std::size_t{8} << 30);
                            free(block);
                            return block ? 0 : ENOMEM;
                        },
                        ENOMEM});
#endif
    // Asked in this unconfined process, before the child starts. On a kernel without i386 calls
    // the attempt would kill the child with SIGSEGV and take the whole report with it.
    if (KernelRunsI386Calls()) {
        attempts.push_back({"an i386 socket", I386SocketOutcome, ENOSYS});
        attempts.push_back({"an i386 socketcall", I386SocketCallOutcome, ENOSYS});
    }
    ExpectOutcomes(attempts, InConfinedChild(attempts));
    close(spare);
}

}  // namespace
}  // namespace vesk::engine
