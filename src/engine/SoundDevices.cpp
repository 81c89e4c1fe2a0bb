/*
 * Counts audio sinks through a device monitor that lives for one call.
 */
#include "SoundDevices.h"

#include <gst/gst.h>

namespace vesk {

int CountAudioOutputDevices() {
    // Unlike gst_init, this reports failure instead of ending the process.
    if (!gst_init_check(nullptr, nullptr, nullptr)) return 0;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    int count = 0;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        count = static_cast<int>(g_list_length(devices));
        // The caller owns the list and a reference to each device.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return count;
}

}  // namespace vesk
