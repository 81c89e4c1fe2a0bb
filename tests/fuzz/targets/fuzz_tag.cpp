// ReadID3Tag over arbitrary file contents: a status when there is no tag to
// show, otherwise the five fields as valid UTF-8; one read of 127 bytes at the
// start of the last 128, and none for a file shorter than that.

#include <cstring>
#include <string_view>

#include "AnsiText.h"
#include "FuzzSupport.h"
#include "TrackFacts.h"
#include "Utf.h"

namespace {

using namespace vesk;

std::string Expected(const unsigned char* field, std::size_t width) {
    const auto* chars = reinterpret_cast<const char*>(field);
    return AnsiToUtf8(std::string_view(chars, strnlen(chars, width)));
}

void CheckField(const std::string& text, const unsigned char* field, std::size_t width) {
    FUZZ_CHECK(text == Expected(field, width));
    FUZZ_CHECK(IsValidUtf8(text));
    FUZZ_CHECK(text.size() <= 3 * width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static fuzz::InputFile input;
    const std::string& path = input.Write(data, size);

    fuzz::StartReadLog();
    const TagInfo tag = ReadID3Tag(path);
    const std::size_t reads = fuzz::StopReadLog();

    if (size < 128) {
        FUZZ_CHECK(tag == (TagInfo{kStatusTooShort, "", "", "", "", ""}));
        FUZZ_CHECK(reads == 0);
        return 0;
    }
    FUZZ_CHECK(reads == 1);
    const auto& read = fuzz::LoggedRead(0);
    FUZZ_CHECK(read.positioned && read.count == 127 &&
               read.offset == static_cast<off_t>(size) - 128);

    const unsigned char* t = data + size - 128;
    if (std::memcmp(t, "TAG", 3) != 0) {
        FUZZ_CHECK(tag == (TagInfo{kStatusNoTag, "", "", "", "", ""}));
        return 0;
    }
    FUZZ_CHECK(tag.status.empty());
    CheckField(tag.title, t + 3, 30);
    CheckField(tag.artist, t + 33, 30);
    CheckField(tag.album, t + 63, 30);
    CheckField(tag.year, t + 93, 4);
    CheckField(tag.comment, t + 97, 30);
    return 0;
}
