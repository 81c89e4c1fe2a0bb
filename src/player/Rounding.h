#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk {

// The rounding the player uses for whole seconds and whole twips alike: to the
// nearest whole number, halves to even (199.5 -> 200, 198.5 -> 198), into 32
// bits. NaN gives 0 and the rest saturates.
inline std::int32_t RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (value <= lo) return std::numeric_limits<std::int32_t>::min();
    if (value >= hi) return std::numeric_limits<std::int32_t>::max();
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // someone changed it; say so explicitly rather than rely on it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<std::int32_t>(r);
}

}  // namespace vesk
