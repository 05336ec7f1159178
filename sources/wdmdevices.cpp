/*
 * Builds the device list in two passes, monitored devices first and then the given descriptions,
 * both through one helper that caps its length. GStreamer is started on first need; if that fails
 * the list is empty, descriptions included.
 */
#include "sources/wdmdevices.h"

#include <gst/gst.h>

#include <mutex>

namespace nj::sources {

bool initGstreamer() {
    static std::once_flag once;
    static bool ok = false;
    // Concurrent first callers wait for one attempt, and its result is kept, so a failed start is
    // not tried again.
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE; });
    return ok;
}

namespace {

// Ten candidates leave the first seven and the tenth, so a description can displace a monitored
// device.
void place(std::vector<WdmDevice>& devices, WdmDevice device) {
    if (static_cast<int>(devices.size()) < maxWdmSlots)
        devices.push_back(std::move(device));
    else
        devices.back() = std::move(device);
}

}  // namespace

std::vector<WdmDevice> listWdmDevices(const std::vector<std::string>& descriptions) {
    std::vector<WdmDevice> devices;
    if (!initGstreamer()) return devices;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // Probing without start lists what is plugged in now, without a thread.
    GList* found = gst_device_monitor_get_devices(monitor);
    for (GList* item = found; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        gchar* name = gst_device_get_display_name(device);
        WdmDevice entry;
        entry.name = name ? name : "Video device";
        g_free(name);
        // The entry takes its own reference, as freeing the list below drops the list's.
        entry.device = std::shared_ptr<void>(gst_object_ref(device), gst_object_unref);
        place(devices, std::move(entry));
    }
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(monitor);
    for (const std::string& description : descriptions)
        if (!description.empty()) place(devices, {description, description, nullptr});
    return devices;
}

}  // namespace nj::sources
