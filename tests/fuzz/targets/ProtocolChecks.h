#pragma once

// What every message either parser accepts must hold, whatever bytes it came from:
// each number in its range, and the message the same after it is formatted and
// parsed again.

#include <cmath>
#include <variant>

#include "EngineProtocol.h"
#include "FuzzSupport.h"

namespace vesk::fuzz {

inline bool Time(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= engine::kLongestSeconds;
}

inline bool Known(engine::State state) {
    using engine::State;
    return state == State::kStopped || state == State::kPaused || state == State::kPlaying ||
           state == State::kNothingOpen;
}

inline void CheckRanges(const engine::CommandBody& body) {
    if (const auto* seek = std::get_if<engine::Seek>(&body)) FUZZ_CHECK(Time(seek->seconds));
    if (const auto* volume = std::get_if<engine::SetVolume>(&body))
        FUZZ_CHECK(volume->hundredthsDb >= engine::kQuietest && volume->hundredthsDb <= 0);
    if (const auto* balance = std::get_if<engine::SetBalance>(&body)) {
        FUZZ_CHECK(balance->hundredthsDb >= engine::kQuietest &&
                   balance->hundredthsDb <= engine::kLoudest);
    }
}

inline void CheckRanges(const engine::AnswerBody& body) {
    std::visit(
        [](const auto& m) {
            if constexpr (requires { m.state; }) FUZZ_CHECK(Known(m.state));
            if constexpr (requires { m.length; }) FUZZ_CHECK(Time(m.length));
            if constexpr (requires { m.position; }) {
                FUZZ_CHECK(Time(m.position));
                FUZZ_CHECK(m.length == 0 || m.position <= m.length);
            }
            if constexpr (requires { m.count; })
                FUZZ_CHECK(m.count >= 0 && m.count <= engine::kMostDevices);
        },
        body);
}

}  // namespace vesk::fuzz
