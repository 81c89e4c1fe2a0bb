#include "TimeText.h"

#include <charconv>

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
    // Put together by hand rather than by snprintf: the position label is
    // written every second while a track plays, and the formatting machinery
    // of printf was the dearest part of that write.
    char digits[24];
    std::string text(digits, std::to_chars(digits, digits + sizeof digits, minutes).ptr);
    if (text.size() == 1) text.insert(text.begin(), '0');  // 0 to 9 minutes: two digits
    text += ':';
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

}  // namespace vesk
