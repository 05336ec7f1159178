/*
 * Turns the video nodes the I/O layer lists into named driver slots, and makes the frame source
 * for a chosen slot. listCaptureDrivers opens a node just long enough to query it, and an entry's
 * position in its result is the index DriverFactory::create takes. The factory keeps references to
 * the I/O, prompts, clocks and clipboard objects, so these must outlive it.
 */
#include "sources/driverlist.h"

#include <errno.h>
#include <linux/videodev2.h>

#include "sources/simulatorsource.h"
#include "sources/v4l2device.h"
#include "sources/v4l2source.h"

namespace nj::sources {

std::string cutDriverName(const std::string& name) {
    if (name.size() <= driverNameLength) return name;
    // name[end] is the first byte dropped. With 19 ASCII bytes and then a two-byte character,
    // name[20] is a continuation byte, so end backs off to 19 and the whole character goes.
    std::size_t end = driverNameLength;
    // Back off continuation bytes so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

const char* unavailableReason(int openError) {
    switch (openError) {
        case -EACCES:
        case -EPERM:
            return "no access";
        case -EBUSY:
            return "in use";
        default:
            return nullptr;
    }
}

std::vector<DriverEntry> listCaptureDrivers(V4l2Io& io) {
    std::vector<DriverEntry> drivers;
    for (const std::string& path : io.listVideoNodes()) {
        // Leaves at most four nodes, so the simulator appended below is the fifth at most.
        if (static_cast<int>(drivers.size()) >= maxVfwDrivers - 1) break;
        V4l2Device device(io);
        // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is kept.
        const std::string node = path.substr(path.rfind('/') + 1);
        if (!device.open(path)) {
            // There, but not for us: listed with why, so that the user is
            // not left with "no camera" (connecting says what to do).
            if (const char* why = unavailableReason(device.openError()))
                drivers.push_back({cutDriverName(node + " (" + why + ")"), path, false});
            continue;
        }
        const auto info = device.queryInfo();
        device.close();
        if (!info ||
            !(info->capabilities & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
            continue;
        const std::string card = info->card.empty() ? node : info->card;
        drivers.push_back({cutDriverName(card), path, false});
    }
    drivers.push_back({simulatorDriverName, {}, true});
    return drivers;
}

DriverFactory::DriverFactory(std::vector<DriverEntry> entries, V4l2Io& io, host::Prompts& prompts,
                             host::Clocks& clocks, host::Clipboard& clipboard, SkyParameters sky)
    : entries_(std::move(entries)),
      io_(io),
      prompts_(prompts),
      clocks_(clocks),
      clipboard_(clipboard),
      sky_(sky) {
    // Lists from listCaptureDrivers already fit; a longer one loses its tail.
    if (entries_.size() > static_cast<std::size_t>(maxVfwDrivers)) entries_.resize(maxVfwDrivers);
}

std::unique_ptr<FrameSource> DriverFactory::create(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    const DriverEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.simulator) return std::make_unique<SimulatorSource>(clocks_, clipboard_, sky_);
    return std::make_unique<V4l2Source>(io_, prompts_, clocks_, clipboard_, entry.devicePath,
                                        entry.name);
}

}  // namespace nj::sources
