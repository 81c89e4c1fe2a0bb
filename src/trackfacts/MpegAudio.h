#pragma once

// The facts of MPEG audio files below the level of the labels: frame headers, the
// ID3v2, APE and ID3v1 tags that wrap the audio, and the length found by walking the
// frames.
// The header reader and the media player control both decode through these, so the
// two never disagree about a file.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk {

// One decoded MPEG audio frame header (ISO/IEC 11172-3 and 13818-3).
struct FrameHeader {
    enum Version { kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3 };  // as the two version bits read
    Version version = kMpeg1;
    int layer = 3;           // 1, 2 or 3
    int bitrateIndex = 0;    // 0 free format, 15 forbidden
    int frequencyIndex = 0;  // 3 reserved
    int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool padding = false;

    int BitrateKbps() const;  // 0 for index 0 and 15
    int SampleRate() const;   // Hz; 0 for the reserved index
    int SamplesPerFrame() const;
    // Bytes of the frame, header and padding included; 0 when the header does not
    // say (free format, a forbidden bitrate, a reserved frequency).
    int FrameBytes() const;
    // The same stream as `other`: version, layer and sampling frequency agree.
    bool SameStreamAs(const FrameHeader& other) const;
};

// Four bytes as a frame header: nothing without the 11-bit frame sync, or with the
// reserved version or layer. Every other field value decodes, usable or not.
std::optional<FrameHeader> DecodeMpegFrameHeader(const unsigned char bytes[4]);

// ID3v2 writes its sizes as syncsafe numbers: four bytes of seven bits each, the
// high bit of every byte clear, so that no size can look like a frame sync. Here
// the four bytes are taken as one big-endian number.
constexpr bool IsSyncsafe(std::uint32_t bytes) { return (bytes & 0x80808080u) == 0; }
// The number four syncsafe bytes stand for; high bits set against the rule are
// left out.
constexpr std::uint32_t SyncsafeValue(std::uint32_t bytes) {
    return ((bytes >> 24) & 0x7F) << 21 | ((bytes >> 16) & 0x7F) << 14 |
           ((bytes >> 8) & 0x7F) << 7 | (bytes & 0x7F);
}

// The ten bytes of an ID3v2 header: "ID3", two version bytes, flags, four size bytes.
struct ID3v2Header {
    static constexpr std::size_t kBytes = 10;
    unsigned char major = 0;
    unsigned char revision = 0;
    unsigned char flags = 0;
    std::uint32_t sizeField = 0;  // the four size bytes as one big-endian number

    // The standard allows only bytes below 0x80 in the size (a syncsafe number).
    bool SizeIsSyncsafe() const { return IsSyncsafe(sizeField); }
    bool HasFooter() const { return flags & 0x10; }
    // Version bytes other than FF and a syncsafe size: a header a reader can follow.
    bool WellFormed() const { return major != 0xFF && revision != 0xFF && SizeIsSyncsafe(); }
    // Bytes of a well-formed header's body: what follows the header, up to the
    // footer when there is one.
    std::uint32_t BodyBytes() const { return SyncsafeValue(sizeField); }
    // Bytes of the whole tag (header, body, footer) of a well-formed header.
    std::uint64_t TagBytes() const;
};

// The header at the start of `bytes`, when they begin with "ID3" and hold all ten.
std::optional<ID3v2Header> ParseID3v2Header(const unsigned char* bytes, std::size_t count);

// The 32 bytes of an APE tag's header or footer: "APETAGEX", version, size, item
// count, flags, eight reserved bytes. The size counts the items and the footer, not
// the header.
struct ApeTagFrame {
    static constexpr std::size_t kBytes = 32;
    std::uint32_t version = 0;  // 1000 for version 1, 2000 for version 2
    std::uint32_t size = 0;
    std::uint32_t items = 0;
    std::uint32_t flags = 0;
    bool HasHeader() const { return flags & 0x80000000u; }
};

// An ID3v1 tag: the last 128 bytes of a file, when their first three are "TAG".
inline constexpr int kID3v1Bytes = 128;
bool StartsID3v1Tag(const unsigned char bytes[3]);

std::optional<ApeTagFrame> ParseApeTagFrame(const unsigned char bytes[32]);

// Where the audio of a file lies, inside the tags chained at either end: at the
// start well-formed ID3v2 tags and APE tags (with their header), in any order; at
// the end ID3v1 tags and APE tags, in any order. At most `maxTags` are followed at
// each end; a tag that claims more than is left ends the walk there.
struct AudioSpan {
    off_t begin = 0;
    off_t end = 0;
    int startTags = 0;  // tags followed at the start; `maxTags` means more may follow
    int endTags = 0;
    // The largest size field of the APE tags met at either end (followed or not).
    std::optional<std::uint32_t> largestApeSize;
    // The ID3v2 header where the walk at the start stopped, when it is one that
    // could not be followed (a size that is not syncsafe, say).
    std::optional<ID3v2Header> unfollowedID3v2;
};
AudioSpan FindAudioSpan(int fd, off_t fileSize, int maxTags);

// The length of the MPEG audio of a file, from its frames. The first frame is one
// that three more of its stream follow where their lengths say (or that begins a
// span of fewer frames and nothing else), within the first 64 KiB of the audio.
// From there every frame of the same stream is counted, across ID3v2 tags and
// damage of up to 64 KiB; an Xing, Info or VBRI frame is no audio. Whatever the
// headers claim, this is what the frames hold. Past 16 MiB of audio (17 minutes at
// 128 kbit/s) the rest is reckoned at the average frame size so far, so that loading
// a long file reads no more than that.
struct MpegLength {
    std::uint64_t frames = 0;
    double seconds = 0;
    int sampleRate = 0;
};
std::optional<MpegLength> CountMpegAudio(int fd, const AudioSpan& span);
// The same for a free-format stream (bitrate index 0), where the frames, not the
// headers, tell how long each frame is. Nothing for other streams.
std::optional<MpegLength> CountFreeFormatMpegAudio(int fd, const AudioSpan& span);

}  // namespace vesk
