// What the engine process gives up: a child confined as the engine confines itself
// tries every kind of write, and a network socket; only what was granted works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    // errno is read straight after the call it belongs to, since a later library call may
    // overwrite it.
    if (result < 0) return errno;
    return 0;
}
// 0 when the descriptor could be had (it is closed again), else the errno.
int Opened(int fd) {
    if (fd < 0) return errno;
    // Closed at once so that descriptors don't pile up from one attempt to the next; the attempt
    // asks only whether the open was allowed.
    close(fd);
    return 0;
}
int OpenOutcome(const std::string& path, int flags) {
    // The mode 0644 counts only when flags hold O_CREAT; the other opens ignore it.
    return Opened(open(path.c_str(), flags | O_CLOEXEC, 0644));
}
int SocketOutcome(int family) { return Opened(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// One thing to try in the child. The name travels back as the key of a "name=number" line, so it
// must be unique and hold neither '=' nor a line break.
struct Attempt {
    const char* what;
    std::function<int()> run;
    int expected;  // 0, or the errno
};

class Confinement : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side apart; a folder
        // left under the same name is cleared first.
        root_ = fs::temp_directory_path() / ("vesk-confinement-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(granted_ = root_ / "granted");
        fs::create_directories(other_ = root_ / "other");
        Touch(other_ / "old");
        Touch(other_ / "recording.wav");  // granted as a file of its own
        Touch(granted_ / "moved");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes a single byte, so a later size of 1 shows that the file was not emptied.
    static void Touch(const fs::path& path) {
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            std::fputs("x", file);
            std::fclose(file);
        }
    }

    // Runs the attempts in a child confined as the engine is, and returns what each
    // came to, by name.
    std::map<std::string, int> InConfinedChild(const std::vector<Attempt>& attempts) {
        int results[2];
        EXPECT_EQ(pipe(results), 0);
        // Confinement can't be taken back within a process, so a forked copy takes it on. The copy
        // has the attempts and the paths they refer to in its own memory; only the results need a
        // way back, through the pipe.
        const pid_t child = fork();
        if (child == 0) {
            close(results[0]);
            const bool confined =
                ForbidFileWrites({granted_.string(), (other_ / "recording.wav").string()}) ==
                    Confined::kYes &&
                ForbidNetworkSockets() == Confined::kYes;
            // When either step of the confinement fails, the report opens with a line without '='.
            // The attempts still run, but the test stops at that marker before it judges them.
            std::string report = confined ? "" : "unconfined\n";
            for (const Attempt& attempt : attempts)
                report += std::string(attempt.what) + "=" + std::to_string(attempt.run()) + "\n";
            (void)!write(results[1], report.data(), report.size());
            // _exit leaves without running the exit handlers and stdio flushes the child inherited
            // from the test program.
            _exit(0);
        }
        // The parent's copy of the write end has to go, or the read loop would never see end of
        // file. The pipe is drained before waitpid, so a child with a long report can't block on a
        // full pipe while the parent waits for it.
        close(results[1]);
        std::string report;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(results[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
        close(results[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::map<std::string, int> outcomes;
        std::size_t at = 0;
        while (at < report.size()) {
            const std::size_t end = report.find('\n', at);
            const std::string line = report.substr(at, end - at);
            const std::size_t equals = line.find('=');
            // "write to /dev/null=0" becomes the key "write to /dev/null" with 0; "unconfined" has
            // no '=', so the whole line becomes a key with 0.
            outcomes[line.substr(0, equals)] =
                equals == std::string::npos ? 0 : std::atoi(line.c_str() + equals + 1);
            at = end + 1;
        }
        return outcomes;
    }

    fs::path root_, granted_, other_;
};

TEST_F(Confinement, OnlyWhatWasGrantedCanBeWritten) {
    const int version = LandlockVersion();
    if (version == 0) GTEST_SKIP() << "this kernel has no Landlock";
    const std::string other = other_.string();
    const std::string granted = granted_.string();
    // The order matters: reading "old" comes after the attempt to remove it, so the expected 0
    // also needs that removal to have been refused.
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
             // errno belongs to each thread, so the outcome is worked out inside the new thread
             // and handed over through the variable; join makes it ready to read.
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
        {"open a local socket", [] { return SocketOutcome(AF_UNIX); }, 0},
    };
    // Truncation is a right of its own from Landlock's third version on.
    if (version >= 3) {
        // On older versions the attempt is left out, as the kernel would not refuse it under
        // Landlock.
        attempts.push_back({"truncate a file elsewhere",
                            [&] { return Outcome(truncate((other + "/old").c_str(), 0)); },
                            EACCES});
    }
    const std::map<std::string, int> outcomes = InConfinedChild(attempts);
    ASSERT_EQ(outcomes.count("unconfined"), 0u) << "the child could not confine itself";
    for (const Attempt& attempt : attempts) {
        // Checked first because at() throws on a missing key, as when the report was cut short.
        ASSERT_EQ(outcomes.count(attempt.what), 1u) << attempt.what;
        EXPECT_EQ(outcomes.at(attempt.what), attempt.expected)
            << attempt.what << ": " << std::strerror(outcomes.at(attempt.what));
    }
    // Nothing of what was refused happened, and this process was never confined.
    EXPECT_FALSE(fs::exists(other_ / "new"));
    EXPECT_FALSE(fs::exists(other_ / "threaded"));
    EXPECT_TRUE(fs::exists(other_ / "old"));
    EXPECT_EQ(fs::file_size(other_ / "old"), 1u);
    EXPECT_TRUE(fs::exists(granted_ / "moved"));
    // The same call that was refused in the child works here, so the refusal came from the
    // confinement and not from the folder's permissions.
    EXPECT_EQ(OpenOutcome(other_.string() + "/new", O_WRONLY | O_CREAT), 0);
}

}  // namespace
}  // namespace vesk::engine
