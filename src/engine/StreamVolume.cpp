/*
 * Keeps the gains of one sound server stream at the last values set, over a PulseAudio connection
 * driven by the GLib main loop. Once the connection is ready, OnState subscribes to stream events
 * and lists the present streams; both ways lead to OnInput, which picks the stream carrying the
 * tag and calls Apply. Set stores the gains and calls Apply too, so gains set before a stream
 * exists wait for it. After the connection fails or ends, Apply does nothing.
 */
#include "StreamVolume.h"

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <utility>

namespace vesk {
namespace {

enum class Side { kLeft, kRight, kBoth };

Side SideOf(pa_channel_position_t where) {
    switch (where) {
        case PA_CHANNEL_POSITION_FRONT_LEFT:
        case PA_CHANNEL_POSITION_REAR_LEFT:
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
        case PA_CHANNEL_POSITION_SIDE_LEFT:
        case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
        case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
            return Side::kLeft;
        case PA_CHANNEL_POSITION_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_REAR_RIGHT:
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
        case PA_CHANNEL_POSITION_SIDE_RIGHT:
        case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
            return Side::kRight;
        // Centre, mono and low frequency channels, among others, belong to neither side.
        default:
            return Side::kBoth;
    }
}

}  // namespace

StreamVolume::StreamVolume(std::string tag, std::function<void()> lost)
    : tag_(std::move(tag)), lost_(std::move(lost)), input_(PA_INVALID_INDEX) {
    // Null means the default main context, so the callbacks run on the thread that iterates it.
    loop_ = pa_glib_mainloop_new(nullptr);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Vesk");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.vesk.Vesk");
    context_ = pa_context_new_with_proplist(pa_glib_mainloop_get_api(loop_), "Vesk", properties);
    pa_proplist_free(properties);
    pa_context_set_state_callback(context_, &StreamVolume::OnState, this);
    pa_context_set_subscribe_callback(context_, &StreamVolume::OnEvent, this);
    // No server is started for it: the engine may start no program, and a sink that
    // finds none plays elsewhere.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) failed_ = true;
}

StreamVolume::~StreamVolume() {
    // The callbacks go first: disconnecting ends the context, and OnState would then call lost_ on
    // an object being destroyed. The loop is freed last because the context works through its API.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_glib_mainloop_free(loop_);
}

void StreamVolume::OnState(pa_context* context, void* self) {
    auto* me = static_cast<StreamVolume*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            me->wasReady_ = true;
            // New streams from now on, and the one that may be there already.
            if (pa_operation* o = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT,
                                                       nullptr, nullptr))
                pa_operation_unref(o);
            // Asked after subscribing, so a stream that appears in between is not missed; one
            // reported both ways merely gets its gains twice. Dropping the reference to an
            // operation does not cancel it.
            if (pa_operation* o =
                    pa_context_get_sink_input_info_list(context, &StreamVolume::OnInput, me))
                pa_operation_unref(o);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Only the call that turns failed_ true goes on, so lost_ cannot run twice from here.
            if (me->failed_.exchange(true)) break;
            me->input_ = PA_INVALID_INDEX;
            if (me->lost_) me->lost_();
            break;
        default:
            break;
    }
}

void StreamVolume::OnEvent(pa_context* context, pa_subscription_event_type_t type,
                           std::uint32_t index, void* self) {
    auto* me = static_cast<StreamVolume*>(self);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        if (index == me->input_) me->input_ = PA_INVALID_INDEX;
        return;
    }
    // Change events are passed over, among them those Apply causes itself, so a volume changed in
    // a mixer stays until the next Set or new stream.
    if (kind != PA_SUBSCRIPTION_EVENT_NEW) return;
    if (pa_operation* o =
            pa_context_get_sink_input_info(context, index, &StreamVolume::OnInput, me))
        pa_operation_unref(o);
}

void StreamVolume::OnInput(pa_context*, const pa_sink_input_info* info, int last, void* self) {
    auto* me = static_cast<StreamVolume*>(self);
    // A list ends with a call that has last set and no info; an error also sets last.
    if (last || !info) return;
    const char* tag = pa_proplist_gets(info->proplist, kProperty);
    if (!tag || me->tag_ != tag) return;
    // A later stream with the same tag takes the place of the earlier one.
    me->input_ = info->index;
    me->channels_ = info->channel_map;
    me->Apply();
}

void StreamVolume::Set(double left, double right) {
    left_ = std::clamp(left, 0.0, 1.0);
    right_ = std::clamp(right, 0.0, 1.0);
    Apply();
}

void StreamVolume::Apply() {
    if (failed_ || input_ == PA_INVALID_INDEX || !pa_channel_map_valid(&channels_)) return;
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = channels_.channels;
    // One value per channel, in the order of the stream's map: with gains 0.125 and 1, a left
    // channel gets 0.125, a right one 1 and a centre one 0.125. PulseAudio's scale is cubic, so
    // 0.125 becomes half of PA_VOLUME_NORM.
    for (unsigned i = 0; i < channels_.channels; ++i) {
        const Side side = SideOf(channels_.map[i]);
        const double gain = side == Side::kLeft    ? left_
                            : side == Side::kRight ? right_
                                                   : std::min(left_, right_);
        volume.values[i] = pa_sw_volume_from_linear(gain);
    }
    if (pa_operation* o =
            pa_context_set_sink_input_volume(context_, input_, &volume, nullptr, nullptr))
        pa_operation_unref(o);
}

}  // namespace vesk
