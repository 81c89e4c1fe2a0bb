// The audio span and the frame count over arbitrary file contents: the span lies
// within the file, the chains of tags are followed no further than asked, and every
// counted frame is one of at least 24 bytes inside the span, so the count can never
// claim more than the bytes hold, whatever the tags and headers say.

#include <fcntl.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "MpegAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace vesk;
    static fuzz::InputFile input;
    const int fd = ::open(input.Write(data, size).c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    const off_t fileSize = static_cast<off_t>(size);

    constexpr int kMaxTags = 17;
    const AudioSpan span = FindAudioSpan(fd, fileSize, kMaxTags);
    FUZZ_CHECK(0 <= span.begin && span.begin <= span.end && span.end <= fileSize);
    FUZZ_CHECK(0 <= span.startTags && span.startTags <= kMaxTags);
    FUZZ_CHECK(0 <= span.endTags && span.endTags <= kMaxTags);
    FUZZ_CHECK(span.startTags > 0 || span.begin == 0);
    FUZZ_CHECK(span.endTags > 0 || span.end == fileSize);

    const auto length = CountMpegAudio(fd, span);
    // Free format: every frame at least the 7 bytes between two syncs it accepts.
    if (const auto free = CountFreeFormatMpegAudio(fd, span)) {
        FUZZ_CHECK(free->frames > 0);
        FUZZ_CHECK(free->frames * 7 <= static_cast<std::uint64_t>(span.end - span.begin));
    }
    ::close(fd);
    if (!length) return 0;
    // The smallest frame: MPEG-2 Layer III at 8 kbit/s and 24 kHz.
    FUZZ_CHECK(length->frames * 24 <= static_cast<std::uint64_t>(span.end - span.begin));
    const int rates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    bool knownRate = false;
    for (const int rate : rates) knownRate = knownRate || rate == length->sampleRate;
    FUZZ_CHECK(knownRate);
    if (length->frames > 0) {
        const double samplesPerFrame = length->seconds * length->sampleRate / length->frames;
        FUZZ_CHECK(samplesPerFrame > 383.5 && samplesPerFrame < 1152.5);
    } else {
        FUZZ_CHECK(length->seconds == 0);
    }
    return 0;
}
