#pragma once
// The Guiding and Cursor menu commands, bound to their keys.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/commandregistry.h"
#include "guiding/autoguider.h"
#include "guiding/guidecursor.h"
#include "guiding/guidesettings.h"
#include "guiding/scopepad.h"
#include "host/host.h"
#include "ports/serialdevicesdialog.h"

namespace nj::guiding {

inline constexpr common::CommandKey guideSetupKey = "guide.setup";
inline constexpr common::CommandKey autoguideKey = "guide.autoguide";
inline constexpr common::CommandKey manualCentringKey = "guide.manualCentring";
inline constexpr common::CommandKey cursorEnableKey = "cursor.enable";
inline constexpr common::CommandKey cursorPositionKey = "cursor.position";
inline constexpr common::CommandKey cursorRotationKey = "cursor.rotation";
inline constexpr common::CommandKey cursorZoomKey = "cursor.zoom";

struct GuidingCommandContext {
    host::Host& host;
    GuideSettings& settings;
    Autoguider& autoguider;
    GuideCursor& cursor;
    int& interactionMode;
    // The camera's port and pin mask, for the setup's conflict warning.
    std::function<int()> cameraPort{};
    std::function<std::uint8_t()> cameraMask{};
    // The setup was confirmed: the port code takes the new guide lines.
    std::function<void()> setupChanged{};
    // The scope pad's ways out, as they are when it opens.
    std::function<ScopePadLinks()> padLinks{};
    // The devices behind the COM numbers, offered by the setup and by the
    // pad when its port does not open.
    ports::SerialDeviceChoice serialDevices{};
    // Asks an INDI server for its telescopes, for the setup's "Connect".
    std::function<bool(const std::string& server, std::vector<std::string>& names)>
        listTelescopes{};
};

void registerGuidingCommands(common::CommandRegistry& registry, const GuidingCommandContext& c);

// "&Setup guiding" and "&Manual centring" on their own.
void guideSetupCommand(const GuidingCommandContext& c);
void manualCentringCommand(const GuidingCommandContext& c);

}  // namespace nj::guiding
