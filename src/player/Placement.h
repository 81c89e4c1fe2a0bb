#pragma once

#include <QPoint>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk {

// Whole twips the way the window placement wants them: rounded half to even
// into 32 bits (saturating).
inline std::int32_t RoundTwips(double twips) {
    if (std::isnan(twips)) return 0;
    const double r = std::nearbyint(twips);  // the default rounding mode: half to even
    if (r >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Where a window goes on the screen, in twips: centred across, a fifth of the
// free height above it. The halving and the fifth truncate toward zero, so a
// window wider than the screen moves left by half the excess, not more.
inline QPoint PlacementTwips(double screenWidth, double screenHeight, double windowWidth,
                             double windowHeight) {
    const std::int32_t left = RoundTwips(screenWidth - windowWidth) / 2;
    const std::int32_t top = RoundTwips(screenHeight - windowHeight) / 5;
    return {left, top};
}

}  // namespace vesk
