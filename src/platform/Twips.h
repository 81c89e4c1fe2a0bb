#pragma once

#include <cmath>

namespace vesk {

// The windows' layouts are in twips (1440 an inch); this is the one place they
// become whole pixels of a screen with the given twips per pixel (15 at 96 DPI).
inline int TwipsToPixels(double twips, double twipsPerPixel) {
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

// And back, for reading where a window stands.
inline int PixelsToTwips(int pixels, double twipsPerPixel) {
    return static_cast<int>(std::lround(pixels * twipsPerPixel));
}

}  // namespace vesk
