// The engine's parser of the player's commands over arbitrary bytes: the first byte
// says whether a descriptor came along. What it accepts is in range, carries the
// descriptor exactly when its verb takes one, and formats to bytes that parse to
// the same command.

#include "ProtocolChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace vesk;
    if (size == 0) return 0;
    constexpr int kSomeDescriptor = 7;  // never touched by the parser
    const int fd = data[0] & 1 ? kSomeDescriptor : -1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto command = engine::ParseCommand(bytes, fd);
    if (!command) return 0;
    fuzz::CheckRanges(command->body);
    FUZZ_CHECK(engine::DescriptorOf(command->body) == fd);
    const auto again = engine::ParseCommand(engine::Format(*command), fd);
    FUZZ_CHECK(again && *again == *command);
    return 0;
}
