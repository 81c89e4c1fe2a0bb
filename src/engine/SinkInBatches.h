#pragma once

#include <gst/gst.h>

#include <atomic>

namespace vesk {

// Hands the audio sink its sound kBatch at a time: the decoded frames (some 26 ms
// each) that `queue` (the queue in front of the sink) sends on are joined into one
// buffer until they last kBatch, while `batched` is true.
//
// A sound server's sink writes each buffer to the server as it comes, and every
// write wakes the sink's thread, the server, and the server's handling of it; with
// a second of sound in the sink there is no need to send it in 26 ms pieces. In
// batches the writes come four times a second, and the player and its server wake
// about half as often while a track plays. Only for a sink whose buffer is long
// enough to play on while a batch gathers.
//
// Nothing is lost or moved: whenever the queue runs empty what is held goes on at
// once (the end of a file, a decoder that waits), it goes on ahead of the end of
// the stream, a new segment, format or stream (so a gapless join stays
// sample-exact), and a flush (a seek, a Stop) drops it with the rest.
void SinkInBatches(GstElement* queue, const std::atomic<bool>* batched);

inline constexpr GstClockTime kBatch = GST_SECOND / 4;

}  // namespace vesk
