#include <cstdint>

#include "FileBytes.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {
namespace detail {

off_t FrameHeaderOffset(const unsigned char* s, std::size_t got) {
    if (got < kStartBytes || s[0] != 'I' || s[1] != 'D' || s[2] != '3') return 0;
    if (s[3] == 0xFF || s[4] == 0xFF) return 0;
    if ((s[6] | s[7] | s[8] | s[9]) & 0x80) return 0;  // not syncsafe: no ID3v2 header
    const off_t size = (off_t{s[6]} << 21) | (off_t{s[7]} << 14) | (off_t{s[8]} << 7) | s[9];
    const off_t footer = (s[5] & 0x10) ? 10 : 0;
    return 10 + size + footer;
}

namespace {

// Bitrates in kbit/s by table and index (ISO/IEC 11172-3 and 13818-3). Index 0
// (free format) and 15 (forbidden) give 0.
constexpr std::uint16_t kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 II, III
};

// Sampling frequencies in Hz by version; the fourth index is reserved.
constexpr const char* kFrequencies[3][4] = {
    {"44100", "48000", "32000", ""},  // MPEG-1
    {"22050", "24000", "16000", ""},  // MPEG-2
    {"11025", "12000", "8000", ""},   // MPEG-2.5
};

constexpr const char* kModes[4] = {"Stereo", "Joint stereo", "Dual Channel", "Mono"};

}  // namespace

HeaderInfo DecodeFrameHeader(const unsigned char b[4]) {
    const std::uint32_t h = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                            (std::uint32_t{b[2]} << 8) | b[3];
    const unsigned sync = h >> 21;            // bits 31..21, all ones
    const unsigned version = (h >> 19) & 3;   // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const unsigned layer = (h >> 17) & 3;     // 0 reserved, 1 III, 2 II, 3 I
    if (sync != 0x7FF || version == 1 || layer == 0) return {};

    const unsigned bitrateIndex = (h >> 12) & 15;
    const unsigned frequencyIndex = (h >> 10) & 3;
    const unsigned mode = (h >> 6) & 3;

    const bool mpeg1 = version == 3;
    const unsigned table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const unsigned versionRow = mpeg1 ? 0 : (version == 2 ? 1 : 2);
    return HeaderInfo{std::to_string(kBitrates[table][bitrateIndex]),
                      kFrequencies[versionRow][frequencyIndex], kModes[mode]};
}

}  // namespace detail

std::optional<HeaderInfo> ReadMP3Header(const std::string& path) {
    const FileBytes file(path);
    if (!file.IsOpen()) return std::nullopt;

    // Missing bytes of a short file count as zero.
    unsigned char start[detail::kStartBytes] = {};
    const ssize_t got = file.ReadAt(start, sizeof start, 0);
    if (got < 0) return std::nullopt;

    const off_t at = detail::FrameHeaderOffset(start, static_cast<std::size_t>(got));
    if (at == 0) return detail::DecodeFrameHeader(start);

    unsigned char header[4] = {};
    // A tag that claims to reach past the end leaves nothing to read there.
    if (at < file.Size() && file.ReadAt(header, sizeof header, at) < 0) return std::nullopt;
    return detail::DecodeFrameHeader(header);
}

}  // namespace vesk
