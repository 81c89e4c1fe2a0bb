#include "TimeText.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vesk {

std::int32_t WholeSeconds(double seconds) {
    if (std::isnan(seconds)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (seconds <= lo) return std::numeric_limits<std::int32_t>::min();
    if (seconds >= hi) return std::numeric_limits<std::int32_t>::max();
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // someone changed it; say so explicitly rather than rely on it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(seconds);
    std::fesetround(saved);
    return static_cast<std::int32_t>(r);
}

std::string TimeText(double seconds) {
    const std::int64_t whole = WholeSeconds(seconds);
    // Floor division, so a negative time still gives a seconds part of 0..59.
    std::int64_t minutes = whole / 60;
    std::int64_t rest = whole % 60;
    if (rest < 0) {
        rest += 60;
        minutes -= 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(rest));
    return text;
}

}  // namespace vesk
