#pragma once
// The VfW-kind drivers offered at start: the V4L2 capture nodes, then the
// built-in sky simulator, five at most; and the factory that makes the
// source for a driver slot.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/clipboard.h"
#include "host/clocks.h"
#include "host/prompts.h"
#include "sources/framesource.h"
#include "sources/skysimulator.h"
#include "sources/v4l2io.h"

namespace nj::sources {

inline constexpr int maxVfwDrivers = 5;
inline constexpr std::size_t driverNameLength = 20;
inline constexpr const char* simulatorDriverName = "Sky simulator";

struct DriverEntry {
    std::string name;        // at most driverNameLength bytes
    std::string devicePath;  // empty for the simulator
    bool simulator = false;
};

// A name cut to driverNameLength bytes without splitting a UTF-8 character.
std::string cutDriverName(const std::string& name);

// Nodes that capture video (metadata and output nodes are skipped), named
// by their card, at most maxVfwDrivers - 1 of them so that the simulator,
// always last, keeps its slot.
// A node that exists but cannot be opened is listed as "video3 (no access)"
// or "video3 (in use)"; other nodes that do not open are left out.
std::vector<DriverEntry> listCaptureDrivers(V4l2Io& io);
// "no access" (EACCES, EPERM), "in use" (EBUSY), else null.
const char* unavailableReason(int openError);

class DriverFactory {
  public:
    DriverFactory(std::vector<DriverEntry> entries, V4l2Io& io, host::Prompts& prompts,
                  host::Clocks& clocks, host::Clipboard& clipboard, SkyParameters sky = {});

    const std::vector<DriverEntry>& entries() const { return entries_; }
    int count() const { return static_cast<int>(entries_.size()); }
    // A new, unconnected source for slot index; nullptr when there is none.
    std::unique_ptr<FrameSource> create(int index) const;

  private:
    std::vector<DriverEntry> entries_;
    V4l2Io& io_;
    host::Prompts& prompts_;
    host::Clocks& clocks_;
    host::Clipboard& clipboard_;
    SkyParameters sky_;
};

}  // namespace nj::sources
