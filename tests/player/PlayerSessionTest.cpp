// The built vesk binary on a headless X display (run by scripts/headless-session
// with no sound server), looked at from outside with xdotool and xwininfo.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "Placement.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Runs the command through the shell and returns what it printed on standard output. Standard
// error and the exit status are dropped, so a command that fails and a tool that finds nothing
// both tend to come back as an empty string.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The id of the visible window with exactly this title, if there is one.
std::optional<std::string> VisibleWindow(const std::string& title) {
    // The title goes unescaped into a shell quote and a regular expression, so it must hold no
    // quote or pattern characters. The anchors keep "Vesk" from matching a longer title.
    std::string ids = Capture("xdotool search --onlyvisible --name '^" + title + "$'");
    if (ids.empty()) return std::nullopt;
    return ids.substr(0, ids.find('\n'));
}

// Reads the number after "name:" in xwininfo's output. A missing field gives -99999, which matches
// no expected value, so a polling caller tries again instead of throwing.
int Field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(name + ":\\s+(-?\\d+)"))) return -99999;
    return std::stoi(m[1]);
}

class Player {
public:
    // The path is built before the fork, so the child has little left to do but exec. If exec
    // fails, _exit ends the child with 127; otherwise it would carry on as a second copy of the
    // test.
    Player() {
        const char* dir = std::getenv("VESK_TEST_BINARY_DIR");
        const std::string binary = std::string(dir ? dir : ".") + "/src/vesk";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::unsetenv("QT_QPA_PLATFORM");  // the X display of the session, not offscreen
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Player() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Gives the player 100 rounds of 20 ms, about 2 s, to end on SIGTERM before it is killed.
        // The waits also reap the child, so no zombie is left.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same process a second time.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 10s) {
    // The condition is tested before the clock, so it runs at least once even with a zero limit.
    // What it stores in captured variables stays from its last run.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(PlayerSession, SoundCardWarningComesFirstThenTheWindowAtItsPlace) {
    ASSERT_TRUE(std::getenv("VESK_HEADLESS_SESSION")) << "run me inside scripts/headless-session";
    Player player;
    std::optional<std::string> box;
    bool playerSeenFirst = false;
    ASSERT_TRUE(WaitFor([&] {
        // Latches over all polls, and looks for the player before the box in each round, so a
        // player window that came up early and vanished again still counts.
        playerSeenFirst = playerSeenFirst || VisibleWindow("Vesk").has_value();
        box = VisibleWindow("Sound Card Test");
        return box.has_value();
    })) << "no sound-card box";
    EXPECT_FALSE(playerSeenFirst) << "the player window showed before the box";
    EXPECT_FALSE(VisibleWindow("Vesk").has_value()) << "start-up waits for the box";

    // Waits until the box has the focus, since the key press that follows goes to whichever window
    // holds it.
    Capture("xdotool windowfocus --sync " + *box);
    Capture("xdotool key --clearmodifiers Return");
    std::optional<std::string> window;
    ASSERT_TRUE(WaitFor([&] { return (window = VisibleWindow("Vesk")).has_value(); }))
        << "no player window after the box";
    EXPECT_FALSE(VisibleWindow("Sound Card Test").has_value());

    // The display's size in pixels, at 96 DPI: 15 twips a pixel.
    const std::string display = Capture("xdpyinfo");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(display, std::regex("resolution:\\s+96x96 dots per inch")));
    ASSERT_TRUE(std::regex_search(display, m, std::regex("dimensions:\\s+(\\d+)x(\\d+) pixels")));
    const int screenW = std::stoi(m[1]), screenH = std::stoi(m[2]);
    // On a 1024 x 768 display this gives 4375 and 1335 twips, which at 15 twips a pixel is pixel
    // (292, 89).
    const QPoint at = PlacementTwips(screenW * 15.0, screenH * 15.0, 6610, 4845);

    // The window may still be moving to its place right after it maps.
    std::string info;
    EXPECT_TRUE(WaitFor(
        [&] {
            info = Capture("xwininfo -id " + *window);
            return Field(info, "Absolute upper-left X") == std::lround(at.x() / 15.0) &&
                   Field(info, "Absolute upper-left Y") == std::lround(at.y() / 15.0);
        },
        2s))
        << info;
    // 6610 / 15 = 440.7 rounds to 441, and 4845 / 15 is exactly 323.
    EXPECT_EQ(Field(info, "Width"), 441);
    EXPECT_EQ(Field(info, "Height"), 323);
    EXPECT_EQ(Field(info, "Border width"), 0);
    EXPECT_TRUE(player.Running());
}

}  // namespace
}  // namespace vesk
