// What the Driver, Video and View commands of the frame source work with.
#include "app/view/nightjarview.h"

namespace nj::app {

sources::SourceContext CNightjarView::sourceContext() {
    sources::SourceContext context{
        host_, host_, host_, source_, image.imageWidth, image.imageHeight, [this](int n) {
            return drivers_.create(n);
        }};
    context.afterConnect = [this](sources::FrameSource& source) { afterConnect(source); };
    context.beforeDisconnect = [this](sources::FrameSource& source) { beforeDisconnect(source); };
    return context;
}

void CNightjarView::reconnectLastDriver() {
    sources::SourceContext context = sourceContext();
    if (sources::reconnectLastDriver(sourceState, context).frameSizeChanged) frameSizeChanged();
}

void CNightjarView::enableLongExposure() {
    ports::LongExposureContext context = longExposureContext();
    ports::enableLongExposure(context);
}

}  // namespace nj::app
