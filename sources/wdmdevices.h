#pragma once
// The video devices of the "WDM" kind: what GStreamer's device monitor
// finds (Video/Source), then the source pipelines the user gave by their
// description ("videotestsrc pattern=ball", "rtspsrc location=... !
// decodebin"), eight at most.
#include <memory>
#include <string>
#include <vector>

namespace nj::sources {

inline constexpr int maxWdmSlots = 8;

struct WdmDevice {
    std::string name;
    std::string description;       // a source pipeline; empty for a monitored device
    std::shared_ptr<void> device;  // the monitor's GstDevice, when it is one
};

// Starts GStreamer once for the whole program; false when it cannot start.
bool initGstreamer();

// The devices present now; after the eighth the rest overwrite the last slot.
// Each description makes one entry named by the description itself.
std::vector<WdmDevice> listWdmDevices(const std::vector<std::string>& descriptions);

}  // namespace nj::sources
