// The queue in front of the sink hands it its sound in batches on the sound server:
// every sample gets there once, in order, and nothing held outlives a flush or the
// pipeline going down.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DecodeInBursts.h"
#include "SinkInBatches.h"

namespace vesk {
namespace {

constexpr int kFrameSamples = 1152;
constexpr gsize kFrameBytes = kFrameSamples * 4;  // 16-bit stereo
constexpr GstClockTime kFrame = GST_SECOND * kFrameSamples / 44100;

struct Taken {
    GstClockTime pts = 0;
    GstClockTime duration = 0;
    gsize bytes = 0;
};

// A source that makes `frames` frames as fast as it is let (0: no end), the queue
// as the engine sets it up, and a sink that takes the audio in real time.
class Chain {
public:
    Chain(bool batched, int frames) : batched_(batched) {
        gst_init(nullptr, nullptr);
        const std::string description =
            "audiotestsrc wave=sine samplesperbuffer=1152 num-buffers=" +
            std::to_string(frames == 0 ? -1 : frames) +
            " ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! queue name=q ! "
            "fakesink name=out sync=true";
        pipeline_ = gst_parse_launch(description.c_str(), nullptr);
        GstElement* queue = gst_bin_get_by_name(GST_BIN(pipeline_), "q");
        DecodeInBursts(queue);
        SinkInBatches(queue, &batched_);
        gst_object_unref(queue);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &Chain::OnTaken, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
    }
    ~Chain() {
        SetState(GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    void SetState(GstState state) {
        gst_element_set_state(pipeline_, state);
        gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }
    void Seek(GstClockTime to) {
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH),
                                static_cast<gint64>(to));
        gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }
    // Waits (at most 10 s) until the sink has had the end, or audio up to `pts`.
    bool Reaches(GstClockTime pts) {
        for (int i = 0; i < 1000; ++i) {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                if (ended_) return true;
                if (!taken_.empty() && taken_.back().pts >= pts) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Ended() {
        const std::lock_guard<std::mutex> hold(lock_);
        return ended_;
    }
    // What the sink took since the last flush, and forgets it.
    std::vector<Taken> Take() {
        const std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(taken_, {});
    }

private:
    static GstPadProbeReturn OnTaken(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<Chain*>(data);
        const std::lock_guard<std::mutex> hold(self->lock_);
        if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
            const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
            if (type == GST_EVENT_EOS) self->ended_ = true;
            if (type == GST_EVENT_FLUSH_STOP) self->taken_.clear();  // starts anew
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        self->taken_.push_back(
            {GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer), gst_buffer_get_size(buffer)});
        return GST_PAD_PROBE_OK;
    }

    std::atomic<bool> batched_;
    GstElement* pipeline_ = nullptr;
    std::mutex lock_;
    std::vector<Taken> taken_;
    bool ended_ = false;
};

// In order and whole: each buffer starts where the last ended, and its size is
// what its duration holds.
void ExpectContiguous(const std::vector<Taken>& taken) {
    for (size_t i = 0; i < taken.size(); ++i) {
        const GstClockTime frames = (taken[i].bytes / kFrameBytes) * kFrame;
        EXPECT_NEAR(static_cast<double>(taken[i].duration), static_cast<double>(frames),
                    static_cast<double>(GST_MSECOND))
            << "buffer " << i;
        if (i == 0) continue;
        EXPECT_NEAR(static_cast<double>(taken[i].pts),
                    static_cast<double>(taken[i - 1].pts + taken[i - 1].duration),
                    static_cast<double>(GST_MSECOND))
            << "buffer " << i;
    }
}

// A file of 70 frames (1.8 s) played to its end: batched, the sink gets batches of
// at least a quarter second between the first frames (taken while the queue fills)
// and the last (what the queue had left when it ran empty), and every sample.
TEST(SinkInBatches, EverySampleArrivesOnceInOrderAndTheTailBeforeTheEnd) {
    const int frames = 70;
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "as it comes");
        Chain chain(batched, frames);
        chain.SetState(GST_STATE_PLAYING);
        ASSERT_TRUE(chain.Reaches(GST_CLOCK_TIME_NONE - 1));
        const auto taken = chain.Take();
        ASSERT_FALSE(taken.empty());
        gsize bytes = 0;
        int batches = 0;
        for (const Taken& t : taken) {
            bytes += t.bytes;
            if (t.duration >= kBatch) ++batches;
            if (!batched) {
                EXPECT_EQ(t.bytes, kFrameBytes);
            }
        }
        EXPECT_EQ(bytes, frames * kFrameBytes);
        EXPECT_EQ(taken.front().pts, 0u);
        ExpectContiguous(taken);
        if (batched) {
            EXPECT_GE(batches, 4) << taken.size() << " buffers";
            EXPECT_LE(taken.size(), 20u);
        }
    }
}

// What was held when a seek flushed, or when the pipeline went down, never reaches
// the sink after it: after a seek the sink's audio starts at the seek's target, and
// after Stop and Play again at the start.
TEST(SinkInBatches, NothingHeldOutlivesAFlushOrTheTeardown) {
    Chain chain(true, 0);
    chain.SetState(GST_STATE_PLAYING);
    ASSERT_TRUE(chain.Reaches(GST_SECOND / 2));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const GstClockTime target = (5 + round) * GST_SECOND;
        chain.Seek(target);
        ASSERT_TRUE(chain.Reaches(target + GST_SECOND / 2));
        const auto afterSeek = chain.Take();
        ASSERT_FALSE(afterSeek.empty());
        EXPECT_GE(afterSeek.front().pts + GST_MSECOND, target);
        ExpectContiguous(afterSeek);

        chain.SetState(GST_STATE_READY);
        chain.Take();
        chain.SetState(GST_STATE_PLAYING);
        ASSERT_TRUE(chain.Reaches(GST_SECOND / 2));
        const auto afterStop = chain.Take();
        ASSERT_FALSE(afterStop.empty());
        EXPECT_EQ(afterStop.front().pts, 0u);
        ExpectContiguous(afterStop);
    }
}

}  // namespace
}  // namespace vesk
