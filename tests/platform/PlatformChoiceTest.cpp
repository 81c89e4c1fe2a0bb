// On a Wayland session with XWayland the player runs on X, where it may place
// its windows; a platform the user chose always stands.

#include <gtest/gtest.h>

#include "PlatformChoice.h"

namespace vesk {
namespace {

TEST(PlatformChoice, XWhereWaylandAndXBothExistOtherwiseQtsOwnChoice) {
    const struct {
        const char* name;
        PlatformEnvironment env;
        QByteArray expected;
    } cases[] = {
        {"Wayland with XWayland", {"", "wayland-0", "", ":0"}, "xcb;wayland"},
        {"Wayland session type only, with XWayland", {"", "", "wayland", ":0"}, "xcb;wayland"},
        {"pure Wayland, no X server", {"", "wayland-0", "wayland", ""}, ""},
        {"plain X session", {"", "", "x11", ":0"}, ""},
        {"user chose Wayland", {"wayland", "wayland-0", "wayland", ":0"}, ""},
        {"user chose offscreen", {"offscreen", "wayland-0", "", ":0"}, ""},
        {"nothing at all", {"", "", "", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseQtPlatform(c.env), c.expected) << c.name;
}

}  // namespace
}  // namespace vesk
