#include "TrackFacts.h"

// Placeholder until the readers land.
namespace vesk {
std::optional<HeaderInfo> ReadMP3Header(const std::string&) { return std::nullopt; }
TagInfo ReadID3Tag(const std::string&) { return TagInfo{kStatusNotFound, {}, {}, {}, {}, {}}; }
}  // namespace vesk
