// The player's parser of what its engine says over arbitrary bytes: no descriptor
// comes with an answer, so one that came is refused. What it accepts is in range
// (finite times within a day, a position within the length, known states, counts
// in bounds) and formats to bytes that parse to the same answer.

#include "ProtocolChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace vesk;
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto answer = engine::ParseAnswer(bytes, -1);
    FUZZ_CHECK(!engine::ParseAnswer(bytes, 7));
    if (!answer) return 0;
    fuzz::CheckRanges(answer->body);
    FUZZ_CHECK(!engine::IsEvent(answer->body) || answer->id == 0);
    const auto again = engine::ParseAnswer(engine::Format(*answer), -1);
    FUZZ_CHECK(again && *again == *answer);
    return 0;
}
