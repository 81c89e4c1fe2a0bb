// ReadOtherTag over arbitrary file contents: texts that are valid UTF-8 and
// bounded in length, and a bounded number of bounded reads, whatever the sizes
// in the tags claim. A file that begins with no ID3v2 identifier and holds no
// APE footer gives no result.

#include <cstring>
#include <string_view>

#include "FuzzSupport.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"
#include "Utf.h"

namespace {

using namespace vesk;

void CheckText(const std::string& text) {
    FUZZ_CHECK(IsValidUtf8(text));
    // Windows-1252 turns a byte into at most three; list separators come
    // only between values of at least one byte and their terminator.
    FUZZ_CHECK(text.size() <= 3 * detail::kMaxText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static fuzz::InputFile input;
    const std::string& path = input.Write(data, size);

    fuzz::StartReadLog();
    const std::optional<TagInfo> tag = ReadOtherTag(path);
    const std::size_t reads = fuzz::StopReadLog();

    // Two headers' reads, one window of refills for each tag, the whole of an
    // unsynchronised tag.
    FUZZ_CHECK(reads <= 3 + 2 * static_cast<std::size_t>(detail::kMaxReads));
    for (std::size_t i = 0; i < std::min(reads, fuzz::kMaxLoggedReads); ++i) {
        const auto& read = fuzz::LoggedRead(i);
        FUZZ_CHECK(read.positioned);
        FUZZ_CHECK(read.count <= std::max(detail::kChunk, detail::kMaxUnsyncedTag));
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.starts_with("ID3") && bytes.find("APETAGEX") == std::string_view::npos) {
        FUZZ_CHECK(!tag.has_value());
        return 0;
    }
    if (!tag) return 0;
    FUZZ_CHECK(tag->status.empty());
    for (const std::string* text :
         {&tag->title, &tag->artist, &tag->album, &tag->year, &tag->comment})
        CheckText(*text);
    FUZZ_CHECK(!(tag->title.empty() && tag->artist.empty() && tag->album.empty() &&
                 tag->year.empty() && tag->comment.empty()));
    return 0;
}
