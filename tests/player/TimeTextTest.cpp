/*
 * Checks, with tables of inputs and expected results, how seconds are rounded to a 32-bit whole
 * number and how they are written as minutes and seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TimeText.h"

namespace vesk {
namespace {

struct RoundCase {
    const char* name;
    double seconds;
    std::int32_t whole;
};

TEST(WholeSeconds, RoundsHalfToEvenAndSaturates) {
    // The ties 199.5 and 198.5 tell half-to-even from half-up, which would turn 198.5 into 199.
    const RoundCase cases[] = {
        {"half up to even", 199.5, 200},
        {"half down to even", 198.5, 198},
        {"below half", 125.4, 125},
        {"above half", 0.6, 1},
        {"half of zero", 0.5, 0},
        {"negative half", -2.5, -2},
        {"past the 16-bit limit", 40000.0, 40000},
        {"NaN from an engine that knows nothing", std::nan(""), 0},
        {"infinity saturates", std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(WholeSeconds(c.seconds), c.whole) << c.name;
}

struct TextCase {
    double seconds;
    const char* text;
};

TEST(TimeText, FormatsMinutesAndSeconds) {
    // Rounding comes before the split into minutes: 59.5 becomes 60 and so "01:00", not "00:60".
    // Minutes have at least two digits and are not wrapped into hours.
    const TextCase cases[] = {
        {0, "00:00"},      {125.4, "02:05"}, {754, "12:34"},   {59.5, "01:00"},
        {599, "09:59"},    {600, "10:00"},   {6000, "100:00"}, {32767, "546:07"},
        {40000, "666:40"}, {199.5, "03:20"}, {198.5, "03:18"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
    // Before the start (floor division) and at either saturated end.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Seconds stay within 0 to 59 below zero: -61 is -2 * 60 + 59. The lower end, -2147483648, is
    // -35791395 * 60 + 52.
    const TextCase ends[] = {
        {5, "00:05"},
        {-1, "-1:59"},
        {-61, "-2:59"},
        {kInfinity, "35791394:07"},
        {-kInfinity, "-35791395:52"},
    };
    for (const auto& c : ends) EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vesk
