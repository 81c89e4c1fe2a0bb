#pragma once

// The byte-level decisions of the two readers, apart from the file access, so
// that tests can reach the cases no real file produces on demand (a read that
// fails half-way through the tag).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "MpegAudio.h"
#include "TrackFacts.h"

namespace vesk::detail {

// Bytes read at the start of the file: enough for an ID3v2 header, whose first
// four bytes are also the frame header of a file without one.
inline constexpr std::size_t kStartBytes = ID3v2Header::kBytes;

// Where the frame header begins, given the first bytes of the file (`got` of
// them, at most kStartBytes): after the ID3v2 tag when the file begins with a
// well-formed ID3v2 header (ID3v2Header::WellFormed), otherwise 0.
off_t FrameHeaderOffset(const unsigned char* start, std::size_t got);

// The three texts of four header bytes. Without the 11-bit frame sync, or with
// the reserved version or layer, they are no frame header: three empty texts.
HeaderInfo DecodeFrameHeader(const unsigned char bytes[4]);

// Bytes of an ID3v1 tag that the tag reader reads: the identifier and the five
// fields, all of the last 128 bytes but the genre.
inline constexpr std::size_t kTagBytes = kID3v1Bytes - 1;

// The tag from what one read of kTagBytes at the start of the last 128 bytes
// gave: `got` bytes (-1 for a read error). Anything short of the whole read is
// "No ID3-Tag found!", also when the identifier was already there.
TagInfo DecodeTag(const unsigned char* bytes, ssize_t got);

// Bounds of the ID3v2 and APE reader, whatever the sizes in the file say.
// Bytes of one text frame or item that are read; a longer text is cut there.
inline constexpr std::size_t kMaxText = 8192;
// Frames or items looked at in one tag.
inline constexpr int kMaxFrames = 1024;
// A tag is read through a window of this many bytes, refilled at most
// kMaxReads times: a walk over small frames costs one read, and skipping
// large pictures costs one read a frame.
inline constexpr std::size_t kChunk = 16384;
inline constexpr int kMaxReads = 64;
// A tag unsynchronised as a whole (before version 2.4) must be read in one
// piece to find its frames; beyond this many bytes the rest is left out.
inline constexpr std::size_t kMaxUnsyncedTag = 1 << 20;
// An APE item's key is 2 to 255 characters.
inline constexpr std::size_t kMaxApeKey = 255;

}  // namespace vesk::detail
