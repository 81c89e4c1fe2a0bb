/*
 * Gives GStreamer an audio sink that plays nothing but notes, for each buffer, when it was
 * rendered and how much audio it held. Accepted caps set a sink's rate and frame size, which
 * rendering needs. Streaming threads add blocks under a lock to one list shared by the whole
 * process, and the list is later folded into streams, split where the time stamps go back. Start a
 * recording first: that registers the element and empties the list.
 */
#include "Recorder.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <chrono>
#include <mutex>

namespace vesk::testmedia {
namespace {

struct Block {
    double renderedAt;    // steady clock, seconds
    std::int64_t pts;     // nanoseconds of stream time, -1 when unknown
    std::int64_t frames;  // samples per channel
    int rate;
};

std::mutex blocksLock;
std::vector<Block> blocks;  // appended from streaming threads

// GObject casts between this struct and its parent by address, so parent stays the first member.
struct RecorderSink {
    GstBaseSink parent;
    int rate;
    int bytesPerFrame;
};
struct RecorderSinkClass {
    GstBaseSinkClass parent;
};

GType RecorderSinkType();

RecorderSink* Self(GstBaseSink* sink) {
    return G_TYPE_CHECK_INSTANCE_CAST(sink, RecorderSinkType(), RecorderSink);
}

gboolean SetCaps(GstBaseSink* sink, GstCaps* caps) {
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int rate = 0, channels = 0;
    if (!gst_structure_get_int(s, "rate", &rate) ||
        !gst_structure_get_int(s, "channels", &channels) || rate <= 0 || channels <= 0) {
        return FALSE;
    }
    Self(sink)->rate = rate;
    // The pad template admits S16LE alone, so a sample is 2 bytes: stereo makes 4 per frame.
    Self(sink)->bytesPerFrame = channels * 2;
    return TRUE;
}

GstFlowReturn Render(GstBaseSink* sink, GstBuffer* buffer) {
    RecorderSink* self = Self(sink);
    if (self->bytesPerFrame == 0) return GST_FLOW_NOT_NEGOTIATED;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // 4096 bytes of stereo are 4096 / 4 = 1024 frames. The clock is read before the lock is taken,
    // so waiting for it does not shift the time.
    const Block block{
        SteadySeconds(), GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<std::int64_t>(pts) : -1,
        static_cast<std::int64_t>(gst_buffer_get_size(buffer)) / self->bytesPerFrame, self->rate};
    const std::lock_guard<std::mutex> hold(blocksLock);
    blocks.push_back(block);
    return GST_FLOW_OK;
}

void ClassInit(gpointer klass, gpointer) {
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Test recorder", "Sink/Audio",
                                          "Notes what is rendered and when", "Vesk tests");
    static GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
        "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
        GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                        "rate=(int)[1, MAX], channels=(int)[1, 8]"));
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    auto* base = GST_BASE_SINK_CLASS(klass);
    base->set_caps = SetCaps;
    base->render = Render;
}

void InstanceInit(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<RecorderSink*>(instance);
    self->rate = 0;
    self->bytesPerFrame = 0;
    // Makes the base class hold each buffer until its time on the clock before it calls Render.
    gst_base_sink_set_sync(GST_BASE_SINK(instance), TRUE);
}

GType RecorderSinkType() {
    // A type name can be registered only once per process, so the result is kept.
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(RecorderSinkClass);
        info.class_init = ClassInit;
        info.instance_size = sizeof(RecorderSink);
        info.instance_init = InstanceInit;
        return g_type_register_static(GST_TYPE_BASE_SINK, "VeskRecorderSink", &info, GTypeFlags{});
    }();
    return type;
}

}  // namespace

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StartRecording() {
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        return gst_element_register(nullptr, "veskrecorder", GST_RANK_NONE, RecorderSinkType());
    }();
    (void)registered;
    const std::lock_guard<std::mutex> hold(blocksLock);
    blocks.clear();
}

std::vector<RecordedStream> RecordedStreams() {
    const std::lock_guard<std::mutex> hold(blocksLock);
    std::vector<RecordedStream> streams;
    std::int64_t lastPts = -1;
    for (const Block& b : blocks) {
        // Stamps of 0, 20, 40 and 0 ms make two streams; a block without a stamp joins the current
        // one, if there is one.
        const double seconds = double(b.frames) / b.rate;
        // A stream starts over at its beginning: its time stamps go back.
        if (streams.empty() || (b.pts >= 0 && b.pts <= lastPts)) {
            streams.push_back({b.renderedAt, b.renderedAt, 0});
        }
        RecordedStream& s = streams.back();
        // Blocks of 0.5 s rendered at 10.0 and 11.0 give an end of 11.5 but 1.0 s heard, so a gap
        // shows.
        s.endSeconds = b.renderedAt + seconds;
        s.heardSeconds += seconds;
        if (b.pts >= 0) lastPts = b.pts;
    }
    return streams;
}

}  // namespace vesk::testmedia
