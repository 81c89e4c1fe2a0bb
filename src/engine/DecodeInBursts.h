#pragma once

#include <gst/gst.h>

namespace vesk {

// Lets the thread that decodes into `queue` (the queue in front of the audio sink)
// work in bursts: once the queue holds kBurstHigh of audio, that thread waits until
// the sink has taken it down to kBurstLow, then decodes half a second at a go.
//
// Left alone, a full queue wakes the decoding thread for every frame the sink takes
// out, some eighteen times a second, and on a desktop each wake-up of a thread
// costs far more than decoding the frame it wakes for. In bursts it wakes about
// twice a second.
//
// The queue never holds more than it did before (its own limit was a second): a
// run of short tracks is handed over from one to the next as before. The end of
// a file is reached, and the next one asked for, half a second to a second before
// the end is heard.
//
// The wait is GStreamer's own blocking probe, so a flush (a seek) or the queue
// going down (Stop, a new file) ends it as it ends any wait of a streaming thread.
void DecodeInBursts(GstElement* queue);

inline constexpr GstClockTime kBurstLow = GST_SECOND / 2;
inline constexpr GstClockTime kBurstHigh = GST_SECOND;

}  // namespace vesk
