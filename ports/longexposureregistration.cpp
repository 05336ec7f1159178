// The Camera menu bound to its keys.
#include "ports/longexposurecommands.h"

namespace nj::ports {

namespace {

common::CommandState stateOf(CommandUpdate update) {
    return common::CommandState{update.enabled, update.checked, {}};
}

}  // namespace

void registerLongExposureCommands(common::CommandRegistry& registry,
                                  std::function<LongExposureContext()> context) {
    // Captures by reference because it is used only during this call. The two stored functions
    // copy context instead, since they run after the parameter is gone.
    const auto bind = [&registry, &context](common::CommandKey key, std::string text,
                                            void (*run)(LongExposureContext&),
                                            CommandUpdate (*rule)(const LongExposureContext&)) {
        registry.add(
            key, std::move(text),
            [context, run] {
                // A named object, because commands take a non-const reference and cannot bind to a
                // temporary. The context itself is dropped after the run; changes to the settings
                // last because it holds them by reference.
                LongExposureContext c = context();
                run(c);
            },
            [context, rule] { return stateOf(rule(context())); });
    };
    bind(longExposureEnableKey, "&Enable long exposure control", enableLongExposure,
         enableLongExposureUpdate);
    bind(longExposureDisableKey, "&Disable long exposure control", disableLongExposure,
         disableLongExposureUpdate);
    bind(longExposureSetupKey, "&Setup camera for long exposure", setupLongExposure,
         setupLongExposureUpdate);
    bind(setupPortKey, "Set parallel port to default state", setupPortCommand, setupPortUpdate);
}

}  // namespace nj::ports
