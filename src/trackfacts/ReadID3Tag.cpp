#include <cstring>
#include <string_view>

#include "AnsiText.h"
#include "FileBytes.h"
#include "MpegAudio.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {
namespace detail {

namespace {

TagInfo Status(const char* status) { return TagInfo{status, {}, {}, {}, {}, {}}; }

// A field's text: its bytes before the first NUL, nothing trimmed.
std::string FieldText(const unsigned char* field, std::size_t length) {
    const auto* chars = reinterpret_cast<const char*>(field);
    const void* nul = std::memchr(chars, '\0', length);
    const std::size_t used = nul ? static_cast<const char*>(nul) - chars : length;
    return AnsiToUtf8(std::string_view(chars, used));
}

}  // namespace

TagInfo DecodeTag(const unsigned char* b, ssize_t got) {
    // A read that failed or stopped short, before or after the identifier,
    // leaves no tag to show; the fields stay empty rather than half-read.
    if (got != static_cast<ssize_t>(kTagBytes) || !StartsID3v1Tag(b)) return Status(kStatusNoTag);
    return TagInfo{"",
                   FieldText(b + 3, 30),
                   FieldText(b + 33, 30),
                   FieldText(b + 63, 30),
                   FieldText(b + 93, 4),
                   FieldText(b + 97, 30)};
}

}  // namespace detail

TagInfo ReadID3Tag(const std::string& path) {
    if (path.empty()) return detail::Status(kStatusNoFileName);
    // A path that names no regular file, or one that cannot be opened for
    // reading, is a file nothing could play.
    const FileBytes file(path);
    if (!file.IsOpen()) return detail::Status(kStatusNotFound);
    if (file.Size() < kID3v1Bytes) return detail::Status(kStatusTooShort);

    unsigned char tag[detail::kTagBytes];
    const ssize_t got = file.ReadAt(tag, sizeof tag, file.Size() - kID3v1Bytes);
    return detail::DecodeTag(tag, got);
}

}  // namespace vesk
