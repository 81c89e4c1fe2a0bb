#include "TimeText.h"

#include <cstdio>

#include "Rounding.h"

namespace vesk {

std::int32_t WholeSeconds(double seconds) { return RoundHalfEven(seconds); }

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
