// ReadMP3Header over arbitrary file contents: it always gives a result for a
// regular file, reads 10 bytes at the start and at most 4 more where the frame
// header stands after an ID3v2 tag, and gives either three empty texts or
// texts from the tables.

#include <cstring>
#include <initializer_list>

#include "FuzzSupport.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace {

using namespace vesk;

// Where the frame header stands, worked out here on its own from the bytes.
off_t HeaderOffset(const unsigned char* d, std::size_t n) {
    if (n < 10 || std::memcmp(d, "ID3", 3) != 0 || d[3] == 0xFF || d[4] == 0xFF) return 0;
    for (int i = 6; i < 10; ++i)
        if (d[i] & 0x80) return 0;
    const off_t size = (off_t{d[6]} << 21) + (off_t{d[7]} << 14) + (off_t{d[8]} << 7) + d[9];
    return 10 + size + ((d[5] & 0x10) ? 10 : 0);
}

bool OneOf(const std::string& text, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        if (text == t) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static fuzz::InputFile input;
    const std::string& path = input.Write(data, size);

    fuzz::StartReadLog();
    const auto header = ReadMP3Header(path);
    const std::size_t reads = fuzz::StopReadLog();
    FUZZ_CHECK(header.has_value());

    const off_t at = HeaderOffset(data, size);
    const bool second = at > 0 && at < static_cast<off_t>(size);
    FUZZ_CHECK(reads == (second ? 2u : 1u));
    FUZZ_CHECK(fuzz::LoggedRead(0).positioned && fuzz::LoggedRead(0).count == 10 &&
               fuzz::LoggedRead(0).offset == 0);
    if (second)
        FUZZ_CHECK(fuzz::LoggedRead(1).positioned && fuzz::LoggedRead(1).count == 4 &&
                   fuzz::LoggedRead(1).offset == at);

    // The four bytes decoded, missing ones as zero.
    unsigned char b[4] = {};
    for (std::size_t i = 0; i < 4 && at + i < size; ++i) b[i] = data[at + i];
    FUZZ_CHECK(*header == detail::DecodeFrameHeader(b));

    const bool frameHeader =
        b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0;
    if (!frameHeader) {
        FUZZ_CHECK(header->bitrate.empty() && header->frequency.empty() && header->mode.empty());
    } else {
        FUZZ_CHECK(
            OneOf(header->bitrate, {"0",   "8",   "16",  "24",  "32",  "40",  "48",  "56",  "64",
                                    "80",  "96",  "112", "128", "144", "160", "176", "192", "224",
                                    "256", "288", "320", "352", "384", "416", "448"}));
        FUZZ_CHECK(OneOf(header->frequency, {"", "44100", "48000", "32000", "22050", "24000",
                                             "16000", "11025", "12000", "8000"}));
        FUZZ_CHECK(OneOf(header->mode, {"Stereo", "Joint stereo", "Dual Channel", "Mono"}));
    }
    return 0;
}
