#include <cstdint>

#include "FileBytes.h"
#include "MpegAudio.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {
namespace detail {

// Zero means no tag to skip, as a well-formed one has at least ten bytes. Size bytes 00 00 02 01
// mean a 257-byte body, so without a footer the result is 267.
off_t FrameHeaderOffset(const unsigned char* s, std::size_t got) {
    const auto tag = ParseID3v2Header(s, got);
    if (!tag || !tag->WellFormed()) return 0;
    return static_cast<off_t>(tag->TagBytes());
}

HeaderInfo DecodeFrameHeader(const unsigned char b[4]) {
    static constexpr const char* kModes[4] = {"Stereo", "Joint stereo", "Dual Channel", "Mono"};
    const auto h = DecodeMpegFrameHeader(b);
    if (!h) return {};
    const int rate = h->SampleRate();
    // A free-format or forbidden bitrate shows as "0", a reserved sampling rate as an empty text.
    return HeaderInfo{std::to_string(h->BitrateKbps()), rate ? std::to_string(rate) : "",
                      kModes[h->mode]};
}

}  // namespace detail

std::optional<HeaderInfo> TrackFile::MP3Header() {
    if (!file_.IsOpen()) return std::nullopt;

    // Missing bytes of a short file count as zero.
    const ssize_t got = ReadStart();
    if (got < 0) return std::nullopt;

    const off_t at = detail::FrameHeaderOffset(start_, static_cast<std::size_t>(got));
    if (at == 0) return detail::DecodeFrameHeader(start_);

    unsigned char header[4] = {};
    // A tag that claims to reach past the end leaves nothing to read there.
    if (at < file_.Size() && file_.ReadAt(header, sizeof header, at) < 0) return std::nullopt;
    return detail::DecodeFrameHeader(header);
}

}  // namespace vesk
