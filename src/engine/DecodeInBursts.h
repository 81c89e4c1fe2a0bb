#pragma once

#include <gst/gst.h>

namespace vesk {

// Lets the thread that decodes into `queue` (the queue in front of the audio sink)
// work in bursts: once the queue holds kBurstHigh of audio, that thread waits until
// the sink has taken it down to kBurstLow, then decodes a whole second at a go.
//
// Left alone, a full queue wakes the decoding thread for every frame the sink takes
// out, some eighteen times a second, and on a desktop each wake-up of a thread
// costs far more than decoding the frame it wakes for. In bursts it wakes about
// once a second. The queue never holds less than it did before (about a second),
// so the next file is asked for as early as before.
//
// The wait is GStreamer's own blocking probe, so a flush (a seek) or the queue
// going down (Stop, a new file) ends it as it ends any wait of a streaming thread.
void DecodeInBursts(GstElement* queue);

inline constexpr GstClockTime kBurstLow = 1 * GST_SECOND;
inline constexpr GstClockTime kBurstHigh = 2 * GST_SECOND;

}  // namespace vesk
