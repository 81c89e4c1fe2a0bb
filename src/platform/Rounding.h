#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk {

// Floating-point work in this scope rounds to nearest, whatever mode the
// thread was left in: nearbyint follows the mode, and so does the parsing of
// decimal text.
class RoundingToNearest {
public:
    RoundingToNearest() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    ~RoundingToNearest() { std::fesetround(saved_); }
    RoundingToNearest(const RoundingToNearest&) = delete;
    RoundingToNearest& operator=(const RoundingToNearest&) = delete;

private:
    int saved_;
};

// The rounding the player uses for whole seconds, whole twips and the stored
// pop-up setting alike: to the nearest whole number, halves to even
// (199.5 -> 200, 198.5 -> 198), into 32 bits. NaN gives 0 and the rest
// saturates.
inline std::int32_t RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (value <= lo) return std::numeric_limits<std::int32_t>::min();
    if (value >= hi) return std::numeric_limits<std::int32_t>::max();
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // someone changed it; say so explicitly rather than rely on it.
    const RoundingToNearest nearest;
    return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace vesk
