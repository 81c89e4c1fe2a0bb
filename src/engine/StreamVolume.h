#pragma once

#include <pulse/channelmap.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

typedef struct pa_context pa_context;
typedef struct pa_glib_mainloop pa_glib_mainloop;
typedef struct pa_sink_input_info pa_sink_input_info;

namespace vesk {

// The channel volumes of the engine's own stream on the sound server (PulseAudio, or
// PipeWire's server of that protocol), set the way a desktop mixer sets them. The
// server applies them as it mixes, after whatever the sink holds, so a change of
// the volume or the balance is heard within the sink's latency however long the
// sink's buffer is.
//
// A connection of its own, on the thread that runs the default GLib main context;
// it finds the stream by a property the sink gives it (kProperty = Tag()). The
// sound server remembers a stream's volume by its role and restores it on each new
// stream, so the gains are set again on every stream that appears.
class StreamVolume {
public:
    static constexpr const char* kProperty = "vesk.stream";

    // Connects without waiting; `lost` runs when there is no server, or it goes.
    StreamVolume(std::string tag, std::function<void()> lost);
    ~StreamVolume();
    StreamVolume(const StreamVolume&) = delete;
    StreamVolume& operator=(const StreamVolume&) = delete;

    const std::string& Tag() const { return tag_; }
    // False once the connection failed or ended.
    bool Usable() const { return !failed_; }
    // Whether the connection was made (it may have been lost since).
    bool WasReady() const { return wasReady_; }
    // Linear gains of the left and the right channels (channels of neither side get
    // the lower): applied now to the stream if there is one, and to each new one.
    void Set(double left, double right);

private:
    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* self);
    static void OnInput(pa_context* context, const pa_sink_input_info* info, int last, void* self);
    void Apply();

    std::string tag_;
    std::function<void()> lost_;
    pa_glib_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> failed_{false};
    bool wasReady_ = false;  // read from a streaming thread too
    std::uint32_t input_;    // the stream's index on the server, or none
    pa_channel_map channels_{};
    double left_ = 1, right_ = 1;
};

}  // namespace vesk
