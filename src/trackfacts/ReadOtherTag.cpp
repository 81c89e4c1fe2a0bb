// The title, artist, album, year and comment of the tags most files carry
// today instead of an ID3v1 tag: ID3v2 at the start of the file (versions 2.2,
// 2.3 and 2.4), or an APE tag at its end.
//
// Every size in these tags comes from the file and is believed only as far as
// the file reaches: a tag or frame that claims more than the file holds ends
// where the file does, and the walk over frames or items stops at the first
// one that makes no sense. A text keeps at most kMaxText bytes, and the number
// of reads one call makes is bounded whatever the file says.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "AnsiText.h"
#include "ByteOrder.h"
#include "FileBytes.h"
#include "MpegAudio.h"
#include "TrackFacts.h"
#include "TrackFactsDetail.h"
#include "Utf.h"

namespace vesk {
namespace detail {

namespace {

using Bytes = std::string_view;

// Undoes the unsynchronisation scheme: every FF 00 stood for FF.
std::string Resync(Bytes b) {
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        out += b[i];
        if (static_cast<unsigned char>(b[i]) == 0xFF && i + 1 < b.size() && b[i + 1] == '\0') ++i;
    }
    return out;
}

// ----- Text -----

constexpr char32_t kReplacement = 0xFFFD;

// UTF-16 in the given byte order, or, when the text begins with a byte order
// mark, in the order the mark says. A text marked as carrying a mark but
// written without one is read in the order its zero bytes suggest (Latin
// letters have their zero byte first in big-endian): writers differ there.
std::string Utf16TextToUtf8(Bytes b, bool bigEndian, bool guessOrder) {
    if (b.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
        if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            b.remove_prefix(2);
            guessOrder = false;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            b.remove_prefix(2);
            guessOrder = false;
        }
    }
    if (guessOrder) {
        std::size_t zeroFirst = 0, zeroSecond = 0;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
            zeroFirst += b[i] == '\0';
            zeroSecond += b[i + 1] == '\0';
        }
        bigEndian = zeroFirst >= zeroSecond;
    }
    std::u16string units = Utf16Units(b, bigEndian);
    std::erase(units, u'\uFEFF');  // a mark in the middle is no character
    std::string out = Utf16ToUtf8(units);
    if (b.size() % 2) AppendUtf8(out, kReplacement);  // a cut-off last unit
    return out;
}

// ID3v2's four text encodings.
enum Encoding : unsigned char { kLatin1 = 0, kUtf16 = 1, kUtf16BE = 2, kUtf8 = 3 };

bool IsWide(unsigned char encoding) { return encoding == kUtf16 || encoding == kUtf16BE; }

// Where the first string of `b` ends: at its terminator (one zero byte, or two
// on a two-byte boundary for UTF-16), or at the end of `b`.
std::size_t StringEnd(Bytes b, unsigned char encoding) {
    if (!IsWide(encoding)) {
        const std::size_t nul = b.find('\0');
        return nul == Bytes::npos ? b.size() : nul;
    }
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        if (b[i] == '\0' && b[i + 1] == '\0') return i;
    return b.size();
}

std::size_t TerminatorSize(unsigned char encoding) { return IsWide(encoding) ? 2 : 1; }

std::string Decode(Bytes b, unsigned char encoding) {
    switch (encoding) {
        case kUtf16:
            return Utf16TextToUtf8(b, true, true);
        case kUtf16BE:
            return Utf16TextToUtf8(b, true, false);
        case kUtf8:
            if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
            [[fallthrough]];
        default:
            // Latin-1 by the letter, but many writers put their own code page
            // or UTF-8 there; read it as an ID3v1 field is read.
            return AnsiToUtf8(b);
    }
}

// A text frame's strings. Version 2.4 allows several, each ended by a
// terminator, which are shown joined; before it, what follows the first
// terminator is not part of the text.
std::string FrameText(Bytes body, bool several) {
    if (body.empty()) return {};
    const auto encoding = static_cast<unsigned char>(body[0]);
    if (encoding > kUtf8) return {};
    body.remove_prefix(1);
    std::string joined;
    while (!body.empty()) {
        const std::size_t end = StringEnd(body, encoding);
        const std::string value = Decode(body.substr(0, end), encoding);
        if (!value.empty()) {
            if (!joined.empty()) joined += " / ";
            joined += value;
        }
        if (!several) break;
        body.remove_prefix(std::min(body.size(), end + TerminatorSize(encoding)));
    }
    return joined;
}

// A comment frame: encoding, language, a description, the text. The
// description says what kind of comment it is; the plain comment has none.
struct Comment {
    std::string text;
    bool described = false;
};

Comment CommentText(Bytes body) {
    if (body.size() < 4) return {};
    const auto encoding = static_cast<unsigned char>(body[0]);
    if (encoding > kUtf8) return {};
    Bytes rest = body.substr(4);
    const std::size_t end = StringEnd(rest, encoding);
    Comment c;
    c.described = end > 0 && !(IsWide(encoding) && end == 2);  // a bare byte order mark
    rest.remove_prefix(std::min(rest.size(), end + TerminatorSize(encoding)));
    c.text = Decode(rest.substr(0, StringEnd(rest, encoding)), encoding);
    return c;
}

// "2024-05-17" from a recording time gives its year; any other text stands.
std::string YearOf(std::string text) {
    if (text.size() > 4 &&
        std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        text.resize(4);
    return text;
}

// ----- Where the bytes come from -----

// The bytes of a tag, [0, size) from a base offset of the file, through a
// window of kChunk bytes so that a walk over small frames costs one read. The
// buffer is on the stack: a call allocates nothing for it.
class TagWindow : public FileWindow {
public:
    TagWindow(const FileBytes& file, off_t base, std::uint64_t size)
        : FileWindow(file.Descriptor(), base, size, buffer_, kMaxReads) {}
    TagWindow(const TagWindow&) = delete;
    TagWindow& operator=(const TagWindow&) = delete;

private:
    char buffer_[kChunk];
};

// A tag already in memory (one whose unsynchronisation had to be undone
// before its frames could be found).
class MemoryWindow {
public:
    explicit MemoryWindow(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const { return bytes_.size(); }
    Bytes Get(std::uint64_t offset, std::size_t n) {
        if (offset >= bytes_.size()) return {};
        return Bytes(bytes_).substr(static_cast<std::size_t>(offset), n);
    }

private:
    std::string bytes_;
};

// ----- ID3v2 -----

struct Found {
    std::string title, artist, albumArtist, album, year, recorded, comment, describedComment;
    bool hasComment = false, hasDescribedComment = false;

    TagInfo Result() const {
        TagInfo t;
        t.title = title;
        t.artist = artist.empty() ? albumArtist : artist;
        t.album = album;
        t.year = year.empty() ? YearOf(recorded) : year;
        t.comment = hasComment ? comment : describedComment;
        return t;
    }
};

bool IsFrameIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text frames that are read, by their ids in 2.3 and 2.4 and in 2.2, and
// where their texts go; nothing for any other frame.
std::string Found::*TextSlot(Bytes id) {
    struct Name {
        const char* id;
        std::string Found::*slot;
    };
    static constexpr Name kNames[] = {
        {"TIT2", &Found::title}, {"TT2", &Found::title},        {"TPE1", &Found::artist},
        {"TP1", &Found::artist}, {"TPE2", &Found::albumArtist}, {"TP2", &Found::albumArtist},
        {"TALB", &Found::album}, {"TAL", &Found::album},        {"TYER", &Found::year},
        {"TYE", &Found::year},   {"TDRC", &Found::recorded},
    };
    for (const Name& n : kNames)
        if (id == n.id) return n.slot;
    return nullptr;
}

bool IsComment(Bytes id) { return id == "COMM" || id == "COM"; }

// The frame's text, when it is one of those read and the first of its kind.
void Take(Found& found, Bytes id, Bytes body, bool several) {
    if (std::string Found::*slot = TextSlot(id)) {
        if ((found.*slot).empty()) found.*slot = FrameText(body, several);
        return;
    }
    if (!IsComment(id)) return;
    Comment c = CommentText(body);
    if (!c.described && !found.hasComment) {
        found.comment = std::move(c.text);
        found.hasComment = true;
    } else if (c.described && !found.hasDescribedComment) {
        found.describedComment = std::move(c.text);
        found.hasDescribedComment = true;
    }
}

// Walks the frames of a tag body (what follows the header and any extended
// header) and collects the texts.
template <typename Window>
void WalkFrames(Window& w, std::uint64_t at, unsigned major, bool tagUnsynced, Found& found) {
    const std::size_t idSize = major == 2 ? 3 : 4;
    const std::size_t headerSize = major == 2 ? 6 : 10;
    for (int frames = 0; frames < kMaxFrames; ++frames) {
        const Bytes header = w.Get(at, headerSize);
        if (header.size() < headerSize) return;
        const Bytes id = header.substr(0, idSize);
        if (!std::all_of(id.begin(), id.end(), IsFrameIdChar)) return;  // padding or garbage
        std::uint64_t size;
        if (major == 2) {
            size = BigEndian(header.substr(3), 3);
        } else if (major == 3) {
            size = BigEndian(header.substr(4), 4);
        } else {
            // Sizes are syncsafe in 2.4; some writers put plain numbers there.
            const std::uint32_t raw = BigEndian(header.substr(4), 4);
            size = IsSyncsafe(raw) ? SyncsafeValue(raw) : raw;
        }
        const std::uint64_t bodyAt = at + headerSize;
        if (size == 0 || size > w.Size() - std::min(w.Size(), bodyAt)) return;
        at = bodyAt + size;

        if (!TextSlot(id) && !IsComment(id)) continue;
        const auto flags = major == 2 ? 0u : static_cast<unsigned char>(header[9]);
        std::size_t skip = 0;  // bytes of the frame's own that come before its text
        bool unsynced = false;
        if (major == 3) {
            if (flags & 0xC0) continue;  // compressed or encrypted
            if (flags & 0x20) skip = 1;  // group identifier
        } else if (major == 4) {
            if (flags & 0x0C) continue;   // compressed or encrypted
            if (flags & 0x40) skip += 1;  // group identifier
            if (flags & 0x01) skip += 4;  // data length indicator
            unsynced = tagUnsynced || (flags & 0x02);
        }
        if (skip >= size) continue;
        Bytes body =
            w.Get(bodyAt + skip,
                  static_cast<std::size_t>(std::min<std::uint64_t>(size - skip, kMaxText)));
        std::string resynced;
        if (unsynced) body = resynced = Resync(body);
        Take(found, id, body, major == 4);
    }
}

// Where the frames begin: after the extended header, when there is one. Its
// size leaves itself out in 2.3 and counts itself in 2.4, where it is syncsafe.
template <typename Window>
std::uint64_t FirstFrame(Window& w, unsigned major, unsigned char flags) {
    if (major == 2 || !(flags & 0x40)) return 0;
    const Bytes ext = w.Get(0, 4);
    if (ext.size() < 4) return w.Size();  // no room for frames
    const std::uint32_t size = BigEndian(ext, 4);
    return major == 3 ? 4 + std::uint64_t{size} : SyncsafeValue(size);
}

// `start`: the file's first bytes, `got` of them (-1 for a failed read).
TagInfo ReadId3v2(const FileBytes& file, const unsigned char* start, ssize_t got) {
    constexpr std::size_t kHeader = ID3v2Header::kBytes;
    const auto header =
        ParseID3v2Header(start, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    // A tag size that is not syncsafe is not followed here, as neither the frame
    // header reader nor the walk over the audio follows it: where such a tag ends
    // is a guess. (A frame's size is another matter: see WalkFrames.)
    if (!header || !header->WellFormed()) return {};
    const unsigned major = header->major;
    const unsigned char flags = header->flags;
    if (major < 2 || major > 4) return {};        // frames of a layout not known here
    if (major == 2 && (flags & 0x40)) return {};  // a 2.2 tag compressed as a whole
    const std::uint64_t size = std::min<std::uint64_t>(
        header->BodyBytes(), static_cast<std::uint64_t>(file.Size()) - kHeader);
    const bool unsynced = flags & 0x80;

    Found found;
    if (unsynced && major < 4) {
        // Before 2.4 the whole tag, frame headers included, is unsynchronised:
        // the frames can only be found in the restored bytes.
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxUnsyncedTag)),
                          '\0');
        const ssize_t read = file.ReadAt(bytes.data(), bytes.size(), kHeader);
        bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        MemoryWindow w(Resync(bytes));
        WalkFrames(w, FirstFrame(w, major, flags), major, false, found);
    } else {
        TagWindow w(file, kHeader, size);
        WalkFrames(w, FirstFrame(w, major, flags), major, unsynced, found);
    }
    return found.Result();
}

// ----- APE -----

TagInfo ReadApe(const FileBytes& file) {
    // The footer ends the file, or stands just before an ID3v1 tag.
    constexpr std::size_t kFooter = ApeTagFrame::kBytes;
    const off_t fileSize = file.Size();
    if (fileSize < static_cast<off_t>(kFooter)) return {};
    unsigned char tail[kFooter + kID3v1Bytes];
    const std::size_t tailSize = static_cast<std::size_t>(std::min<off_t>(sizeof tail, fileSize));
    if (file.ReadAt(tail, tailSize, fileSize - static_cast<off_t>(tailSize)) !=
        static_cast<ssize_t>(tailSize))
        return {};
    std::size_t footerAt = tailSize - kFooter;
    auto footer = ParseApeTagFrame(tail + footerAt);
    if (!footer) {
        if (tailSize < sizeof tail || !StartsID3v1Tag(tail + kFooter)) return {};
        footerAt = 0;
        if (!(footer = ParseApeTagFrame(tail + footerAt))) return {};
    }
    // The size counts the items and the footer: one smaller than the footer, or
    // one that reaches before the start of the file, is no tag to read.
    const std::uint32_t tagSize = footer->size;
    const off_t footerEnd = fileSize - static_cast<off_t>(tailSize - footerAt - kFooter);
    if (tagSize < kFooter || tagSize > footerEnd) return {};
    TagWindow w(file, footerEnd - static_cast<off_t>(tagSize), tagSize - kFooter);

    // Items: value size, flags, a key of printable ASCII ended by a zero
    // byte, the value.
    TagInfo tag;
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(footer->items, kMaxFrames); ++i) {
        const Bytes head = w.Get(at, 8 + kMaxApeKey + 1);
        if (head.size() < 10) break;
        const std::uint32_t valueSize = LittleEndian32(head);
        const std::uint32_t itemFlags = LittleEndian32(head.substr(4));
        const std::size_t keyEnd = head.find('\0', 8);
        if (keyEnd == Bytes::npos) break;
        std::string key(head.substr(8, keyEnd - 8));
        for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const std::uint64_t valueAt = at + keyEnd + 1;
        if (valueSize > w.Size() - std::min(w.Size(), valueAt)) break;
        at = valueAt + valueSize;
        if (footer->version >= 2000 && ((itemFlags >> 1) & 3) != 0) continue;  // binary or a link
        std::string* slot = key == "title"     ? &tag.title
                            : key == "artist"  ? &tag.artist
                            : key == "album"   ? &tag.album
                            : key == "year"    ? &tag.year
                            : key == "comment" ? &tag.comment
                                               : nullptr;
        if (!slot || !slot->empty()) continue;
        Bytes value = w.Get(valueAt, std::min<std::size_t>(valueSize, kMaxText));
        // The values of a list are separated by zero bytes.
        while (!value.empty()) {
            const std::size_t end = std::min(value.find('\0'), value.size());
            const std::string text = AnsiToUtf8(value.substr(0, end));
            if (!text.empty()) {
                if (!slot->empty()) *slot += " / ";
                *slot += text;
            }
            value.remove_prefix(std::min(value.size(), end + 1));
        }
    }
    return tag;
}

bool HasText(const TagInfo& t) {
    return !(t.title.empty() && t.artist.empty() && t.album.empty() && t.year.empty() &&
             t.comment.empty());
}

}  // namespace
}  // namespace detail

std::optional<TagInfo> TrackFile::OtherTag() {
    if (!file_.IsOpen()) return std::nullopt;
    const ssize_t got = ReadStart();
    if (TagInfo tag = detail::ReadId3v2(file_, start_, got); detail::HasText(tag)) return tag;
    if (TagInfo tag = detail::ReadApe(file_); detail::HasText(tag)) return tag;
    return std::nullopt;
}

}  // namespace vesk
