// The Driver, Video and View commands of the frame source bound to their keys.
#include "sources/cameratype.h"
#include "sources/sourcecommands.h"

namespace nj::sources {

namespace {

using Run = SourceCommandResult (*)(SourceState&, SourceContext&);

// Adapts a command that returns nothing to the Run signature. The command is a template argument,
// so each use is a plain function whose address fits the same pointer type as the commands that
// return a result. The empty result leaves frameSizeChanged false, so a command bound through it
// does not trigger the frame-size callback.
template <void (*command)(SourceState&, SourceContext&)>
SourceCommandResult noResult(SourceState& state, SourceContext& context) {
    command(state, context);
    return {};
}

}  // namespace

// Both callbacks are copied into the registered handlers, but state is captured by reference and
// must outlive the registry's entries.
void registerSourceCommands(common::CommandRegistry& registry, SourceState& state,
                            std::function<SourceContext()> context,
                            std::function<void()> frameSizeChanged) {
    // Builds both handlers of a menu entry: one runs the command, the other answers how the entry
    // looks now. The text given here goes to the registry, while the second handler supplies the
    // current text from sourceCommandState, such as a driver's name.
    const auto bind = [&](common::CommandKey key, std::string text,
                          std::function<SourceCommandResult(SourceContext&)> run,
                          SourceCommand command, int index) {
        registry.add(
            key, std::move(text),
            [context, frameSizeChanged, run] {
                // The context holds references and optional hooks, so it is fetched at the time of
                // the run and lives until the handler ends.
                SourceContext c = context();
                if (run(c).frameSizeChanged) frameSizeChanged();
            },
            [&state, command, index] {
                const SourceCommandState rule = sourceCommandState(state, command, index);
                return common::CommandState{rule.enabled, rule.checked, rule.text};
            });
    };
    // The function pointer is captured by value because the parameter is gone by the time the
    // command runs.
    const auto plain = [&state](Run run) {
        return [&state, run](SourceContext& c) { return run(state, c); };
    };
    // VfW slots count from 0, so n serves as key index, label number and driver index alike:
    // connectVfwKeys[4] is "Connect &4" and connects slot 4.
    for (int n = 0; n < static_cast<int>(connectVfwKeys.size()); ++n)
        bind(
            connectVfwKeys[n], "Connect &" + std::to_string(n),
            [&state, n](SourceContext& c) { return connectVfwDriver(state, c, n); },
            SourceCommand::connectVfw, n);
    // WDM devices count from 1, so just the key lookup is shifted: device 8 uses connectWdmKeys[7]
    // but is still passed on as 8.
    for (int n = 1; n <= static_cast<int>(connectWdmKeys.size()); ++n)
        bind(
            connectWdmKeys[n - 1], "Connect " + std::to_string(n),
            [&state, n](SourceContext& c) { return connectWdmDevice(state, c, n); },
            SourceCommand::connectWdm, n);
    bind(connectTwainKey, "Twain devices", plain(selectTwainSource), SourceCommand::twainDevices,
         0);
    bind(connectArtemisKey, "Artemis", plain(connectArtemis), SourceCommand::artemis, 0);
    bind(indiCameraKey, "INDI &camera...", plain(chooseIndiCamera), SourceCommand::indiCamera, 0);
    bind(disconnectKey, "&Disconnect", plain(noResult<disconnectSources>),
         SourceCommand::disconnect, 0);
    bind(videoSourceKey, "Video &Source", plain(videoSourceCommand),
         SourceCommand::videoSource, 0);
    bind(videoFormatKey, "Video &Format", plain(videoFormatCommand), SourceCommand::videoFormat, 0);
    bind(videoDisplayKey, "Video &Display", plain(noResult<videoDisplayCommand>),
         SourceCommand::videoDisplay, 0);
    bind(videoCompressionKey, "Video &Compression", plain(noResult<videoCompressionCommand>),
         SourceCommand::videoCompression, 0);
    bind(videoOverlayKey, "Video &Overlay", plain(noResult<videoOverlayCommand>),
         SourceCommand::videoOverlay, 0);
    bind(videoPreviewKey, "Video &Preview", plain(noResult<videoPreviewCommand>),
         SourceCommand::videoPreview, 0);
    bind(videoPreviewRateKey, "Video preview &rate", plain(noResult<videoPreviewRateCommand>),
         SourceCommand::videoPreviewRate, 0);
}

void registerCameraTypeCommand(common::CommandRegistry& registry, host::Prompts& prompts,
                               host::StatusLogSink& log, int& cameraType,
                               common::LongExposureSettings& longExposure) {
    // No state handler is given here, unlike the entries above. All four captures are references
    // and must stay valid for as long as the command is registered.
    registry.add(selectCameraTypeKey, "Select camera type",
                 [&prompts, &log, &cameraType, &longExposure] {
                     selectCameraType(prompts, log, cameraType, longExposure);
                 });
}

}  // namespace nj::sources
