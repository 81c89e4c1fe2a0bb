// The queue in front of the sink lets its decoding thread work in bursts, and the
// wait at its gate never outlasts a seek, a Stop or the pipeline going down.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "DecodeInBursts.h"

namespace vesk {
namespace {

// A frame of MPEG audio at 44.1 kHz, as a decoder hands it on.
constexpr int kFrameSamples = 1152;
constexpr GstClockTime kFrame = GST_SECOND * kFrameSamples / 44100;

// A source that makes audio as fast as it is let, a queue, and a sink that takes it
// in real time; the sink's side notes the queue's level at each buffer it takes.
class Chain {
public:
    Chain() {
        gst_init(nullptr, nullptr);
        pipeline_ = gst_parse_launch(
            "audiotestsrc wave=sine samplesperbuffer=1152 ! "
            "audio/x-raw,format=S16LE,rate=44100,channels=2 ! queue name=q ! "
            "fakesink name=out sync=true",
            nullptr);
        queue_ = gst_bin_get_by_name(GST_BIN(pipeline_), "q");
        DecodeInBursts(queue_);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Chain::OnTaken, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
    }
    ~Chain() {
        SetState(GST_STATE_NULL);
        gst_object_unref(queue_);
        gst_object_unref(pipeline_);
    }

    void SetState(GstState state) {
        gst_element_set_state(pipeline_, state);
        gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }
    void Seek(double seconds) {
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH),
                                static_cast<gint64>(seconds * GST_SECOND));
        gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }

    // Waits until the sink has taken `count` more buffers; false after 5 s.
    bool TakesMore(int count) {
        const int target = taken_ + count;
        for (int i = 0; i < 500 && taken_ < target; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return taken_ >= target;
    }

    std::vector<GstClockTime> Levels() {
        const std::lock_guard<std::mutex> hold(lock_);
        return levels_;
    }

private:
    static GstPadProbeReturn OnTaken(GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* self = static_cast<Chain*>(data);
        guint64 level = 0;
        g_object_get(self->queue_, "current-level-time", &level, nullptr);
        {
            const std::lock_guard<std::mutex> hold(self->lock_);
            self->levels_.push_back(level);
        }
        ++self->taken_;
        return GST_PAD_PROBE_OK;
    }

    GstElement* pipeline_ = nullptr;
    GstElement* queue_ = nullptr;
    std::atomic<int> taken_{0};
    std::mutex lock_;
    std::vector<GstClockTime> levels_;
};

// Left alone, a full queue takes a buffer in for each one it gives out, and its
// level stands still at the top. In bursts the level falls from the high mark to
// the low one while the source waits, then the source fills it up again at once.
TEST(DecodeInBursts, TheSourceWaitsFromTheHighMarkToTheLowOne) {
    Chain chain;
    chain.SetState(GST_STATE_PLAYING);
    ASSERT_TRUE(chain.TakesMore(static_cast<int>((kBurstHigh - kBurstLow) / kFrame) + 20));
    const auto levels = chain.Levels();
    // The first buffer may leave before the queue has filled.
    GstClockTime highest = 0;
    GstClockTime lowest = GST_CLOCK_TIME_NONE;
    int longestFall = 0;
    int fall = 0;
    for (size_t i = 5; i < levels.size(); ++i) {
        highest = std::max(highest, levels[i]);
        lowest = std::min(lowest, levels[i]);
        fall = levels[i] < levels[i - 1] ? fall + 1 : 0;
        longestFall = std::max(longestFall, fall);
    }
    EXPECT_LE(highest, kBurstHigh + kFrame);
    EXPECT_GE(lowest + 2 * kFrame, kBurstLow);
    // All the way from the top to the bottom without a buffer coming in.
    EXPECT_GE(longestFall * kFrame + 3 * kFrame, kBurstHigh - kBurstLow) << longestFall;
}

// A seek flushes the queue while the source waits at the gate; Stop takes the
// pipeline down under it and Play starts it again; each time the audio goes on,
// and the pipeline goes down at the end with the source waiting.
TEST(DecodeInBursts, SeekStopAndTeardownEndTheWait) {
    Chain chain;
    chain.SetState(GST_STATE_PLAYING);
    ASSERT_TRUE(chain.TakesMore(10));
    chain.Seek(30);
    EXPECT_TRUE(chain.TakesMore(20)) << "after a flushing seek";
    chain.SetState(GST_STATE_READY);
    chain.SetState(GST_STATE_PLAYING);
    EXPECT_TRUE(chain.TakesMore(20)) << "after Stop and Play";
    chain.SetState(GST_STATE_PAUSED);
    chain.SetState(GST_STATE_PLAYING);
    EXPECT_TRUE(chain.TakesMore(20)) << "after Pause and Play";
}

}  // namespace
}  // namespace vesk
