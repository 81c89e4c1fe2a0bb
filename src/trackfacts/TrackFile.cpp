/*
 * Gives a track's facts through one shared open of its file. TrackFacts asks the caller's reader
 * where one is set and otherwise goes through File() to a single TrackFile, while the free Read
 * functions open a TrackFile for one call each.
 */
#include <utility>

#include "TrackFacts.h"
#include "TrackFactsDetail.h"

namespace vesk {

static_assert(detail::kStartBytes == 10, "TrackFile reads the start the readers decode");

TrackFile::TrackFile(const std::string& path) : named_(!path.empty()), file_(path) {}

ssize_t TrackFile::ReadStart() {
    if (!startRead_) {
        // A failed read is remembered too: after -1 every later call returns -1 without a retry.
        startGot_ = file_.ReadAt(start_, sizeof start_, 0);
        startRead_ = true;
    }
    return startGot_;
}

TrackFacts::TrackFacts(const TrackFactsReaders& readers, std::string path)
    : readers_(readers), path_(std::move(path)) {}

TrackFile& TrackFacts::File() {
    // Built in place because TrackFile cannot be copied; with all three readers set, this never
    // runs and no file is opened.
    if (!file_) file_.emplace(path_);
    return *file_;
}

std::optional<HeaderInfo> TrackFacts::MP3Header() {
    return readers_.readMP3Header ? readers_.readMP3Header(path_) : File().MP3Header();
}

TagInfo TrackFacts::ID3Tag() {
    return readers_.readID3Tag ? readers_.readID3Tag(path_) : File().ID3Tag();
}

std::optional<TagInfo> TrackFacts::OtherTag() {
    return readers_.readOtherTag ? readers_.readOtherTag(path_) : File().OtherTag();
}

std::optional<HeaderInfo> ReadMP3Header(const std::string& path) {
    // The temporary lives until the result is made, then closes the file.
    return TrackFile(path).MP3Header();
}

TagInfo ReadID3Tag(const std::string& path) { return TrackFile(path).ID3Tag(); }

std::optional<TagInfo> ReadOtherTag(const std::string& path) { return TrackFile(path).OtherTag(); }

}  // namespace vesk
