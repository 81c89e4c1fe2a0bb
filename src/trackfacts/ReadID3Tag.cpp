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

// The four text fields of an ID3v1 tag are this long; the year has 4 bytes.
constexpr std::size_t kFieldBytes = 30;

// A field's text: its bytes before the first NUL, nothing trimmed.
std::string FieldText(const unsigned char* field, std::size_t length) {
    const auto* chars = reinterpret_cast<const char*>(field);
    const void* nul = std::memchr(chars, '\0', length);
    const std::size_t used = nul ? static_cast<const char*>(nul) - chars : length;
    return AnsiToUtf8(std::string_view(chars, used));
}

bool Fills(const unsigned char* field) { return std::memchr(field, '\0', kFieldBytes) == nullptr; }

// Whether `cut`, a field that used all of its bytes, is the beginning of
// `whole` as a tagger cut it: the same characters (a tagger that wrote the
// field in Windows-1252), or the first bytes of the whole text's UTF-8 read
// the way the field was read (one that wrote UTF-8 and may have cut a
// character in two).
bool IsCutFrom(const std::string& cut, const std::string& whole) {
    if (whole.starts_with(cut)) return whole.size() > cut.size();
    return whole.size() > kFieldBytes &&
           AnsiToUtf8(std::string_view(whole).substr(0, kFieldBytes)) == cut;
}

}  // namespace

TagInfo DecodeTag(const unsigned char* b, ssize_t got) {
    // A read that failed or stopped short, before or after the identifier,
    // leaves no tag to show; the fields stay empty rather than half-read.
    if (got != static_cast<ssize_t>(kTagBytes) || !StartsID3v1Tag(b)) return Status(kStatusNoTag);
    TagInfo tag{"",
                FieldText(b + 3, kFieldBytes),
                FieldText(b + 33, kFieldBytes),
                FieldText(b + 63, kFieldBytes),
                FieldText(b + 93, 4),
                FieldText(b + 97, kFieldBytes)};
    tag.filled = (Fills(b + 3) ? kFilledTitle : 0) | (Fills(b + 33) ? kFilledArtist : 0) |
                 (Fills(b + 63) ? kFilledAlbum : 0) | (Fills(b + 97) ? kFilledComment : 0);
    return tag;
}

}  // namespace detail

TagInfo WholeTexts(const TagInfo& id3v1, const std::optional<TagInfo>& other) {
    TagInfo shown = id3v1;
    if (!other) return shown;
    const struct {
        unsigned filled;
        std::string TagInfo::*field;
    } fields[] = {{kFilledTitle, &TagInfo::title},
                  {kFilledArtist, &TagInfo::artist},
                  {kFilledAlbum, &TagInfo::album},
                  {kFilledComment, &TagInfo::comment}};
    for (const auto& f : fields)
        if ((id3v1.filled & f.filled) && detail::IsCutFrom(id3v1.*f.field, (*other).*f.field))
            shown.*f.field = (*other).*f.field;
    return shown;
}

TagInfo TrackFile::ID3Tag() {
    if (!named_) return detail::Status(kStatusNoFileName);
    // A path that names no regular file, or one that cannot be opened for
    // reading, is a file nothing could play.
    if (!file_.IsOpen()) return detail::Status(kStatusNotFound);
    if (file_.Size() < kID3v1Bytes) return detail::Status(kStatusTooShort);

    unsigned char tag[detail::kTagBytes];
    const ssize_t got = file_.ReadAt(tag, sizeof tag, file_.Size() - kID3v1Bytes);
    return detail::DecodeTag(tag, got);
}

}  // namespace vesk
