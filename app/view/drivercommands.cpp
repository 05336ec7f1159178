// The Driver, Video and View commands of the frame source, and the camera type.
#include "app/view/nightjarview.h"
#include "sources/cameratype.h"

namespace nj::app {

namespace {

struct SourceCommandRef {
    sources::SourceCommand command;
    int index = 0;
};

std::optional<SourceCommandRef> sourceCommandOf(CommandId id) {
    using sources::SourceCommand;
    switch (id) {
        case CommandId::connectVfw0:
        case CommandId::connectVfw1:
        case CommandId::connectVfw2:
        case CommandId::connectVfw3:
        case CommandId::connectVfw4:
            return SourceCommandRef{
                SourceCommand::connectVfw,
                static_cast<int>(id) - static_cast<int>(CommandId::connectVfw0)};
        case CommandId::disconnect:
            return SourceCommandRef{SourceCommand::disconnect};
        case CommandId::videoSource:
            return SourceCommandRef{SourceCommand::videoSource};
        case CommandId::videoFormat:
            return SourceCommandRef{SourceCommand::videoFormat};
        case CommandId::videoDisplay:
            return SourceCommandRef{SourceCommand::videoDisplay};
        case CommandId::videoCompression:
            return SourceCommandRef{SourceCommand::videoCompression};
        case CommandId::videoOverlay:
            return SourceCommandRef{SourceCommand::videoOverlay};
        case CommandId::videoPreview:
            return SourceCommandRef{SourceCommand::videoPreview};
        default:
            return std::nullopt;
    }
}

}  // namespace

bool CNightjarView::isSourceCommand(CommandId id) {
    return id == CommandId::selectCameraType || sourceCommandOf(id).has_value();
}

sources::SourceContext CNightjarView::sourceContext() {
    sources::SourceContext context{
        host_, host_, host_, source_, image.imageWidth, image.imageHeight, [this](int n) {
            return drivers_.create(n);
        }};
    context.afterConnect = [this](sources::FrameSource& source) { afterConnect(source); };
    context.beforeDisconnect = [this](sources::FrameSource& source) { beforeDisconnect(source); };
    return context;
}

CommandState CNightjarView::sourceCommandState(CommandId id) const {
    CommandState state;
    if (id == CommandId::selectCameraType) {
        state.text = commandText(id);
        return state;
    }
    const auto ref = sourceCommandOf(id);
    if (!ref) {
        state.enabled = false;
        return state;
    }
    const sources::SourceCommandState rule =
        sources::sourceCommandState(sourceState, ref->command, ref->index);
    state.enabled = rule.enabled;
    state.checked = rule.checked;
    state.text = rule.text.empty() ? commandText(id) : rule.text;
    return state;
}

// False when id is not a source command.
bool CNightjarView::runSourceCommand(CommandId id) {
    if (id == CommandId::selectCameraType) {
        sources::selectCameraType(host_, host_, sourceState.cameraType, longExposure);
        return true;
    }
    const auto ref = sourceCommandOf(id);
    if (!ref) return false;
    sources::SourceContext context = sourceContext();
    sources::SourceCommandResult result;
    switch (ref->command) {
        case sources::SourceCommand::connectVfw:
            result = sources::connectVfwDriver(sourceState, context, ref->index);
            break;
        case sources::SourceCommand::disconnect:
            sources::disconnectSources(sourceState, context);
            break;
        case sources::SourceCommand::videoSource:
            sources::videoSourceCommand(sourceState, context);
            break;
        case sources::SourceCommand::videoFormat:
            result = sources::videoFormatCommand(sourceState, context);
            break;
        case sources::SourceCommand::videoDisplay:
            sources::videoDisplayCommand(sourceState, context);
            break;
        case sources::SourceCommand::videoCompression:
            sources::videoCompressionCommand(sourceState, context);
            break;
        case sources::SourceCommand::videoOverlay:
            sources::videoOverlayCommand(sourceState, context);
            break;
        case sources::SourceCommand::videoPreview:
            sources::videoPreviewCommand(sourceState, context);
            break;
        default:
            break;
    }
    if (result.frameSizeChanged) frameSizeChanged();
    return true;
}

}  // namespace nj::app
