#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {

static_assert(detail::kStartBytes == 10, "TrackFile reads the start the readers decode");

TrackFile::TrackFile(const std::string& path) : named_(!path.empty()), file_(path) {}

ssize_t TrackFile::ReadStart() {
    if (!startRead_) {
        startGot_ = file_.ReadAt(start_, sizeof start_, 0);
        startRead_ = true;
    }
    return startGot_;
}

std::optional<HeaderInfo> ReadMP3Header(const std::string& path) {
    return TrackFile(path).MP3Header();
}

TagInfo ReadID3Tag(const std::string& path) { return TrackFile(path).ID3Tag(); }

std::optional<TagInfo> ReadOtherTag(const std::string& path) { return TrackFile(path).OtherTag(); }

}  // namespace vesk
