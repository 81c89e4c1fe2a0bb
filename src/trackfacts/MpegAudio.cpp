#include "MpegAudio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "FileBytes.h"

namespace vesk {
namespace {

// Bitrates in kbit/s by table and index. Index 0 (free format) and 15 (forbidden)
// give 0.
constexpr std::uint16_t kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},  // MPEG-2/2.5 II, III
};

// Sampling frequencies of MPEG-1; MPEG-2 halves them and MPEG-2.5 quarters them.
constexpr int kMpeg1Rates[4] = {44100, 48000, 32000, 0};

bool ReadExactly(int fd, void* buffer, std::size_t count, off_t offset) {
    return ReadAt(fd, buffer, count, offset) == static_cast<ssize_t>(count);
}

// The audio up to `end`, read through one buffer of 256 KiB, so that walking
// 25,000 frame headers costs a few dozen reads rather than 25,000.
class Window {
public:
    Window(int fd, off_t end)
        : buffer_(256 * 1024), file_(fd, 0, static_cast<std::uint64_t>(end), buffer_) {}

    // The `count` bytes at `at`, or nothing when they reach past the end.
    const unsigned char* At(off_t at, std::size_t count) {
        return at < 0 ? nullptr : file_.At(static_cast<std::uint64_t>(at), count);
    }

private:
    std::vector<char> buffer_;
    FileWindow file_;
};

// How far the first frame is looked for, and how far past damage the next one.
constexpr off_t kSearchBytes = 64 * 1024;
// How much audio is walked before the rest is reckoned: about 4 ms from the page
// cache, and a small part of a second from a spinning disk.
constexpr off_t kWalkBytes = 16 * 1024 * 1024;

// A usable frame of the stream `ref` (any stream when null) at `at`.
std::optional<FrameHeader> FrameAt(Window& window, off_t at, const FrameHeader* ref) {
    const unsigned char* b = window.At(at, 4);
    if (!b) return std::nullopt;
    const auto h = DecodeMpegFrameHeader(b);
    if (!h || h->FrameBytes() <= 0 || (ref && !h->SameStreamAs(*ref))) return std::nullopt;
    return h;
}

// A frame at `at` followed by frames of its stream where their lengths say, three
// of them, or up to the exact end of the audio when `mayEnd`: one frame sync alone,
// or two that happen to line up, are too likely in other data (PCM samples, say).
std::optional<FrameHeader> ConfirmedFrameAt(Window& window, off_t at, off_t end,
                                            const FrameHeader* ref, bool mayEnd) {
    const auto h = FrameAt(window, at, ref);
    if (!h) return std::nullopt;
    off_t next = at + h->FrameBytes();
    for (int i = 0; i < 3 && !(mayEnd && next == end); ++i) {
        const auto successor = next < end ? FrameAt(window, next, &*h) : std::nullopt;
        if (!successor) return std::nullopt;
        next += successor->FrameBytes();
    }
    return h;
}

// The first frame of a file may carry no audio but the encoder's summary of it.
bool IsSummaryFrame(Window& window, off_t at, const FrameHeader& h) {
    const bool mono = h.mode == 3;
    const int sideInfo = h.version == FrameHeader::kMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (const unsigned char* x = window.At(at + 4 + sideInfo, 4)) {
        if (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0) return true;
    }
    const unsigned char* v = window.At(at + 4 + 32, 4);
    return v && std::memcmp(v, "VBRI", 4) == 0;
}

}  // namespace

int FrameHeader::BitrateKbps() const {
    const bool mpeg1 = version == kMpeg1;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    return kBitrates[table][bitrateIndex];
}

int FrameHeader::SampleRate() const {
    const int shift = version == kMpeg1 ? 0 : version == kMpeg2 ? 1 : 2;
    return kMpeg1Rates[frequencyIndex] >> shift;
}

int FrameHeader::SamplesPerFrame() const {
    if (layer == 1) return 384;
    if (layer == 2 || version == kMpeg1) return 1152;
    return 576;
}

int FrameHeader::FrameBytes() const {
    const int bitrate = BitrateKbps() * 1000;
    const int rate = SampleRate();
    if (bitrate == 0 || rate == 0) return 0;
    if (layer == 1) return (12 * bitrate / rate + padding) * 4;
    // Bytes per frame = samples per frame / 8 * bitrate / rate.
    return SamplesPerFrame() / 8 * bitrate / rate + padding;
}

bool FrameHeader::SameStreamAs(const FrameHeader& other) const {
    return version == other.version && layer == other.layer &&
           frequencyIndex == other.frequencyIndex;
}

std::optional<FrameHeader> DecodeMpegFrameHeader(const unsigned char b[4]) {
    const std::uint32_t h = BigEndian32(b);
    const unsigned sync = h >> 21;             // bits 31..21, all ones
    const unsigned version = (h >> 19) & 3;    // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const unsigned layerBits = (h >> 17) & 3;  // 0 reserved, 1 III, 2 II, 3 I
    if (sync != 0x7FF || version == 1 || layerBits == 0) return std::nullopt;
    FrameHeader f;
    f.version = static_cast<FrameHeader::Version>(version);
    f.layer = 4 - static_cast<int>(layerBits);
    f.bitrateIndex = (h >> 12) & 15;
    f.frequencyIndex = (h >> 10) & 3;
    f.padding = (h >> 9) & 1;
    f.mode = (h >> 6) & 3;
    return f;
}

std::uint64_t ID3v2Header::TagBytes() const {
    return kBytes + std::uint64_t{BodyBytes()} + (HasFooter() ? 10 : 0);
}

std::optional<ID3v2Header> ParseID3v2Header(const unsigned char* b, std::size_t count) {
    if (count < ID3v2Header::kBytes || std::memcmp(b, "ID3", 3) != 0) return std::nullopt;
    ID3v2Header h;
    h.major = b[3];
    h.revision = b[4];
    h.flags = b[5];
    h.sizeField = BigEndian32(b + 6);
    return h;
}

std::optional<ApeTagFrame> ParseApeTagFrame(const unsigned char b[32]) {
    if (std::memcmp(b, "APETAGEX", 8) != 0) return std::nullopt;
    return ApeTagFrame{LittleEndian32(b + 8), LittleEndian32(b + 12), LittleEndian32(b + 16),
                       LittleEndian32(b + 20)};
}

bool StartsID3v1Tag(const unsigned char b[3]) { return std::memcmp(b, "TAG", 3) == 0; }

AudioSpan FindAudioSpan(int fd, off_t fileSize, int maxTags) {
    AudioSpan span;
    span.end = fileSize;
    unsigned char b[ApeTagFrame::kBytes];
    const auto left = [&] { return static_cast<std::uint64_t>(span.end - span.begin); };
    const auto noteApe = [&](const ApeTagFrame& ape) {
        span.largestApeSize = std::max(span.largestApeSize.value_or(0), ape.size);
    };

    while (span.startTags < maxTags && ReadExactly(fd, b, ID3v2Header::kBytes, span.begin)) {
        std::uint64_t bytes = 0;
        if (const auto id3 = ParseID3v2Header(b, ID3v2Header::kBytes)) {
            if (!id3->WellFormed()) {
                span.unfollowedID3v2 = id3;
                break;
            }
            bytes = id3->TagBytes();
        } else if (ReadExactly(fd, b, sizeof b, span.begin)) {
            const auto ape = ParseApeTagFrame(b);
            if (!ape) break;
            noteApe(*ape);
            bytes = std::uint64_t{ape->size} + ApeTagFrame::kBytes;  // the header is not counted
        } else {
            break;
        }
        if (bytes > left()) break;
        span.begin += static_cast<off_t>(bytes);
        ++span.startTags;
    }

    while (span.endTags < maxTags) {
        std::uint64_t bytes = 0;
        if (left() >= kID3v1Bytes && ReadExactly(fd, b, 3, span.end - kID3v1Bytes) &&
            StartsID3v1Tag(b)) {
            bytes = kID3v1Bytes;
        } else if (left() >= sizeof b && ReadExactly(fd, b, sizeof b, span.end - off_t{sizeof b})) {
            const auto ape = ParseApeTagFrame(b);
            if (!ape) break;
            noteApe(*ape);
            // The size counts the footer, so it is at least the footer's 32 bytes.
            bytes = std::max<std::uint64_t>(
                std::uint64_t{ape->size} + (ape->HasHeader() ? ApeTagFrame::kBytes : 0),
                ApeTagFrame::kBytes);
            if (bytes > left()) break;
        } else {
            break;
        }
        span.end -= static_cast<off_t>(bytes);
        ++span.endTags;
    }
    return span;
}

std::optional<MpegLength> CountMpegAudio(int fd, const AudioSpan& span) {
    Window window(fd, span.end);
    std::optional<FrameHeader> first;
    off_t at = span.begin;
    for (const off_t last = std::min(span.end, span.begin + kSearchBytes); at < last; ++at) {
        // A file of fewer than four frames counts only when it holds nothing else.
        if ((first = ConfirmedFrameAt(window, at, span.end, nullptr, at == span.begin))) break;
    }
    if (!first) return std::nullopt;

    const off_t start = at;
    std::uint64_t frames = 0;
    if (IsSummaryFrame(window, at, *first)) at += first->FrameBytes();
    while (at < span.end) {
        if (at - start >= kWalkBytes) {
            // Reckon the rest at the average frame so far.
            const double perByte = double(frames) / double(at - start);
            frames += static_cast<std::uint64_t>(perByte * double(span.end - at) + 0.5);
            break;
        }
        if (const auto h = FrameAt(window, at, &*first); h && at + h->FrameBytes() <= span.end) {
            ++frames;
            at += h->FrameBytes();
            continue;
        }
        // A tag between frames (streams recorded with their titles carry them), of any
        // size, is passed over whole.
        if (const unsigned char* b = window.At(at, ID3v2Header::kBytes)) {
            const auto tag = ParseID3v2Header(b, ID3v2Header::kBytes);
            if (tag && tag->WellFormed() && tag->TagBytes() <= std::uint64_t(span.end - at)) {
                at += static_cast<off_t>(tag->TagBytes());
                continue;
            }
        }
        // Damage: go on at the next confirmed frame of the same stream, if one is near.
        std::optional<FrameHeader> next;
        off_t from = at + 1;
        for (const off_t last = std::min(span.end, at + kSearchBytes); from < last; ++from) {
            if ((next = ConfirmedFrameAt(window, from, span.end, &*first, true))) break;
        }
        if (!next) break;
        at = from;
    }
    MpegLength length;
    length.frames = frames;
    length.sampleRate = first->SampleRate();
    length.seconds = double(frames) * first->SamplesPerFrame() / length.sampleRate;
    return length;
}

// A free-format stream says no bitrate, so no header tells a frame's length: it is
// the distance from one frame's sync to the next of its stream, less the first
// one's padding, and the same for every frame of the stream (an encoder picks one
// bitrate for the whole of it). Three frames in a row at that distance confirm it.
std::optional<MpegLength> CountFreeFormatMpegAudio(int fd, const AudioSpan& span) {
    Window window(fd, span.end);
    const auto freeAt = [&](off_t at, const FrameHeader* ref) -> std::optional<FrameHeader> {
        const unsigned char* b = window.At(at, 4);
        if (!b) return std::nullopt;
        const auto h = DecodeMpegFrameHeader(b);
        if (!h || h->bitrateIndex != 0 || h->SampleRate() == 0) return std::nullopt;
        if (ref && (!h->SameStreamAs(*ref) || h->mode != ref->mode)) return std::nullopt;
        return h;
    };
    // The largest free-format frame: layer III at 640 kbit/s and 8 kHz is 1152/8 *
    // 640000/8000 bytes; layer I and II stay below that too.
    constexpr off_t kLargestFrame = 11'521;
    std::optional<FrameHeader> first;
    off_t at = span.begin;
    off_t slot = 0;
    for (const off_t last = std::min(span.end, span.begin + kSearchBytes); at < last && !slot;
         ++at) {
        if (!(first = freeAt(at, nullptr))) continue;
        for (off_t next = at + 8; next < at + kLargestFrame && next < span.end; ++next) {
            const auto second = freeAt(next, &*first);
            if (!second) continue;
            const off_t base = next - at - (first->padding ? 1 : 0);
            const off_t third = next + base + (second->padding ? 1 : 0);
            if (freeAt(third, &*first)) {
                slot = base;
                break;
            }
        }
        if (slot) break;
    }
    if (!first || !slot) return std::nullopt;
    // Layer I pads with a slot of four bytes.
    const off_t pad = first->layer == 1 ? 4 : 1;

    const off_t start = at;
    std::uint64_t frames = 0;
    if (IsSummaryFrame(window, at, *first)) at += slot + (first->padding ? pad : 0);
    while (at < span.end) {
        if (at - start >= kWalkBytes) {
            const double perByte = double(frames) / double(at - start);
            frames += static_cast<std::uint64_t>(perByte * double(span.end - at) + 0.5);
            break;
        }
        const auto h = freeAt(at, &*first);
        if (!h) break;
        const off_t bytes = slot + (h->padding ? pad : 0);
        if (at + bytes > span.end) break;
        ++frames;
        at += bytes;
    }
    if (frames == 0) return std::nullopt;
    MpegLength length;
    length.frames = frames;
    length.sampleRate = first->SampleRate();
    length.seconds = double(frames) * first->SamplesPerFrame() / length.sampleRate;
    return length;
}

}  // namespace vesk
