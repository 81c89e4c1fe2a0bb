#include "SinkInBatches.h"

#include <utility>

namespace vesk {
namespace {

// What the queue's outgoing probe holds. Touched only on the queue's own thread,
// which sends buffers and serialized events, or by the flush's end, which comes
// while that thread is stopped.
struct Batch {
    const std::atomic<bool>* batched = nullptr;
    GstBuffer* held = nullptr;  // its duration is all it holds
    bool passing = false;       // the probe's own push of what it held
};

void Drop(Batch& batch) {
    if (batch.held) gst_buffer_unref(std::exchange(batch.held, nullptr));
}

// Sends what is held on, ahead of what comes now.
void Release(GstPad* pad, Batch& batch) {
    if (!batch.held) return;
    GstBuffer* out = std::exchange(batch.held, nullptr);
    batch.passing = true;
    // A flow error shows again at the next push, which returns it to the queue.
    gst_pad_push(pad, out);
    batch.passing = false;
}

bool Follows(const Batch& batch, GstBuffer* buffer) {
    const GstClockTime end = GST_BUFFER_PTS(batch.held) + GST_BUFFER_DURATION(batch.held);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime apart = pts > end ? pts - end : end - pts;
    return apart <= GST_MSECOND && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT);
}

// The sink not yet prerolled since it was started (a new run of the pipeline):
// what was held before the pipeline went down is no part of what comes now. A
// gapless join finds it paused or playing.
bool FreshStart(GstPad* pad) {
    GstPad* peer = gst_pad_get_peer(pad);
    GstElement* sink = peer ? gst_pad_get_parent_element(peer) : nullptr;
    if (peer) gst_object_unref(peer);
    if (!sink) return true;
    GST_OBJECT_LOCK(sink);
    const bool fresh = GST_STATE(sink) < GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(sink);
    gst_object_unref(sink);
    return fresh;
}

bool QueueEmpty(GstPad* pad) {
    guint64 level = 0;
    if (GstObject* queue = GST_OBJECT_PARENT(pad))
        g_object_get(queue, "current-level-time", &level, nullptr);
    return level == 0;
}

GstPadProbeReturn OnEvent(GstPad* pad, GstEvent* event, Batch& batch) {
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP:
            Drop(batch);
            break;
        case GST_EVENT_STREAM_START:
            if (FreshStart(pad))
                Drop(batch);
            else
                Release(pad, batch);
            break;
        case GST_EVENT_EOS:
        case GST_EVENT_SEGMENT:
        case GST_EVENT_CAPS:
        case GST_EVENT_GAP:
        case GST_EVENT_SEGMENT_DONE:
            Release(pad, batch);
            break;
        default:
            break;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnOutgoing(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    Batch& batch = *static_cast<Batch*>(data);
    if (batch.passing) return GST_PAD_PROBE_OK;
    if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH))
        return OnEvent(pad, GST_PAD_PROBE_INFO_EVENT(info), batch);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    if (!*batch.batched || !GST_BUFFER_PTS_IS_VALID(buffer) ||
        !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        Release(pad, batch);  // as it comes
        return GST_PAD_PROBE_OK;
    }
    if (batch.held && !Follows(batch, buffer)) Release(pad, batch);
    GstBuffer* joined = buffer;
    if (GstBuffer* held = std::exchange(batch.held, nullptr)) {
        const GstClockTime duration = GST_BUFFER_DURATION(held) + GST_BUFFER_DURATION(buffer);
        joined = gst_buffer_append(held, buffer);  // writable, with the first one's times
        GST_BUFFER_DURATION(joined) = duration;
    }
    if (GST_BUFFER_DURATION(joined) < kBatch && !QueueEmpty(pad)) {
        batch.held = joined;
        return GST_PAD_PROBE_HANDLED;  // the probe owns it now
    }
    GST_PAD_PROBE_INFO_DATA(info) = joined;
    return GST_PAD_PROBE_OK;
}

void Free(gpointer data) {
    auto* batch = static_cast<Batch*>(data);
    Drop(*batch);
    delete batch;
}

}  // namespace

void SinkInBatches(GstElement* queue, const std::atomic<bool>* batched) {
    GstPad* pad = gst_element_get_static_pad(queue, "src");
    if (!pad) return;
    const auto types = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                    GST_PAD_PROBE_TYPE_EVENT_FLUSH);
    gst_pad_add_probe(pad, types, &OnOutgoing, new Batch{batched}, &Free);
    gst_object_unref(pad);
}

}  // namespace vesk
