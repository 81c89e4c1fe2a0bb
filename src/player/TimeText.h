#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// A time of the control in seconds as the whole seconds the labels and the seek
// bar use: rounded half to even (199.5 -> 200, 198.5 -> 198). 32-bit, so media
// longer than nine hours still show; NaN gives 0 and the rest saturates.
std::int32_t WholeSeconds(double seconds);

// "mm:ss" with at least two digits of minutes: 125.4 -> "02:05", 6000 -> "100:00".
std::string TimeText(double seconds);

}  // namespace vesk
