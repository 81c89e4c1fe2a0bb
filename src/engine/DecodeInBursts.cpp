#include "DecodeInBursts.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vesk {
namespace {

// What the probes of one queue share. Each probe holds a reference, so it lives as
// long as the last of them.
struct Bursts {
    std::mutex lock;
    // The blocking probe on the queue's sink pad, while the decoding thread waits.
    std::atomic<gulong> gate{0};
};
using BurstsRef = std::shared_ptr<Bursts>;

Bursts& Of(gpointer data) { return **static_cast<BurstsRef*>(data); }
gpointer Share(const BurstsRef& bursts) { return new BurstsRef(bursts); }
void Unshare(gpointer data) { delete static_cast<BurstsRef*>(data); }

GstClockTime Level(GstPad* pad) {
    guint64 level = 0;
    if (GstObject* queue = GST_OBJECT_PARENT(pad))
        g_object_get(queue, "current-level-time", &level, nullptr);
    return level;
}

constexpr auto kBufferProbes =
    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);

// On the decoding thread, for a buffer that finds the gate closed. It waits while
// the queue holds kBurstLow or more; a queue that was flushed or drained since the
// gate closed lets it by and opens the gate.
GstPadProbeReturn OnGate(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    Bursts& bursts = Of(data);
    const std::lock_guard<std::mutex> hold(bursts.lock);
    if (bursts.gate == 0) return GST_PAD_PROBE_PASS;       // opened from the sink's side
    if (Level(pad) >= kBurstLow) return GST_PAD_PROBE_OK;  // blocks until removed
    bursts.gate = 0;
    return GST_PAD_PROBE_REMOVE;
}

// On the decoding thread, for each buffer it brings: a queue filled to kBurstHigh
// closes the gate, and this buffer is the first to wait at it.
GstPadProbeReturn OnIncoming(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    if (Level(pad) < kBurstHigh) return GST_PAD_PROBE_OK;
    Bursts& bursts = Of(data);
    const std::lock_guard<std::mutex> hold(bursts.lock);
    if (bursts.gate == 0) {
        const auto type = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | kBufferProbes);
        bursts.gate =
            gst_pad_add_probe(pad, type, &OnGate, Share(*static_cast<BurstsRef*>(data)), &Unshare);
    }
    return GST_PAD_PROBE_OK;
}

// On the sink's thread, for each buffer it takes out: once the queue is down to
// kBurstLow, the gate opens and the decoding thread goes on.
GstPadProbeReturn OnOutgoing(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    Bursts& bursts = Of(data);
    if (bursts.gate == 0 || Level(pad) >= kBurstLow) return GST_PAD_PROBE_OK;
    const std::lock_guard<std::mutex> hold(bursts.lock);
    if (bursts.gate == 0) return GST_PAD_PROBE_OK;
    GstElement* queue = GST_ELEMENT(GST_OBJECT_PARENT(pad));
    if (GstPad* incoming = queue ? gst_element_get_static_pad(queue, "sink") : nullptr) {
        gst_pad_remove_probe(incoming, bursts.gate);
        gst_object_unref(incoming);
    }
    bursts.gate = 0;
    return GST_PAD_PROBE_OK;
}

}  // namespace

void DecodeInBursts(GstElement* queue) {
    GstPad* incoming = gst_element_get_static_pad(queue, "sink");
    GstPad* outgoing = gst_element_get_static_pad(queue, "src");
    if (incoming && outgoing) {
        // The queue's own limit lies above the gate's, so that it is the gate the
        // decoding thread waits at; the limit in bytes stays as a backstop.
        g_object_set(queue, "max-size-time", static_cast<guint64>(kBurstHigh + GST_SECOND / 2),
                     "max-size-buffers", 0u, nullptr);
        const auto bursts = std::make_shared<Bursts>();
        gst_pad_add_probe(incoming, kBufferProbes, &OnIncoming, Share(bursts), &Unshare);
        gst_pad_add_probe(outgoing, kBufferProbes, &OnOutgoing, Share(bursts), &Unshare);
    }
    if (incoming) gst_object_unref(incoming);
    if (outgoing) gst_object_unref(outgoing);
}

}  // namespace vesk
