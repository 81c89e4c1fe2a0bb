#pragma once

#include <QPoint>
#include <cstdint>

#include "Rounding.h"

namespace vesk {

// Where a window goes on the screen, in twips: centred across, a fifth of the
// free height above it. The halving and the fifth truncate toward zero, so a
// window wider than the screen moves left by half the excess, not more.
inline QPoint PlacementTwips(double screenWidth, double screenHeight, double windowWidth,
                             double windowHeight) {
    const std::int32_t left = RoundHalfEven(screenWidth - windowWidth) / 2;
    const std::int32_t top = RoundHalfEven(screenHeight - windowHeight) / 5;
    return {left, top};
}

}  // namespace vesk
