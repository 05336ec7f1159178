// The Guiding and Cursor menu items bound to their keys.
#include "guiding/guidingcommands.h"

namespace nj::guiding {

// Each handler holds its own copy of the context. The references in it still point to the caller's
// objects, which must outlive the handlers, while the std::function members are copied as they are
// now: one assigned to c later is not seen.
void registerGuidingCommands(common::CommandRegistry& registry, const GuidingCommandContext& c) {
    registry.add(guideSetupKey, "&Setup guiding", [c] { guideSetupCommand(c); });
    registry.add(
        autoguideKey, "&Autoguide", [c] { c.autoguider.toggleAutoguide(); },
        [c] {
            // Read at each call, so it follows changes made outside this command.
            return common::CommandState{true, c.autoguider.state.autoguideOn, {}};
        });
    registry.add(manualCentringKey, "&Manual centring", [c] { manualCentringCommand(c); });
    registry.add(
        cursorEnableKey, "&Enable",
        [c] {
            // Nothing else here asks for a redraw, unlike the wait commands below.
            c.cursor.visible = !c.cursor.visible;
            c.host.requestRedraw(host::redrawFull);
        },
        [c] {
            return common::CommandState{true, c.cursor.visible, {}};
        });
    registry.add(cursorPositionKey, "&Position",
                 [c] { placeGuideCursor(c.host, c.cursor, c.interactionMode); });
    registry.add(cursorRotationKey, "&Rotation",
                 [c] { rotateGuideCursor(c.host, c.cursor, c.interactionMode); });
    registry.add(cursorZoomKey, "&Zoom",
                 [c] { scaleGuideCursor(c.host, c.cursor, c.interactionMode); });
}

}  // namespace nj::guiding
