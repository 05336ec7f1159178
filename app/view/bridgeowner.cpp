/*
 * Connects bridge requests to the view: handle lends the view's records and a set of callbacks to
 * the answering code, and runPosted later runs the commands that those callbacks queued.
 */
#include "app/view/bridgeowner.h"

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "remote/bridgerequests.h"

namespace nj::app {

remote::BridgeReply BridgeOwner::handle(const remote::BridgeRequest& request) {
    CNightjarView& v = view_;
    // The abort callback acts on the capture directly, whereas setup and start only append a key
    // to posted_, so neither runs inside the request.
    remote::BridgeContext context{v.image,
                                  v.longExposure,
                                  v.capture,
                                  v.sourceState.cameraType,
                                  lastImagePath,
                                  [&v] { return v.connectedSource(); },
                                  [&v] { v.reconnectLastDriver(); },
                                  [&v] { v.disconnectSource(); },
                                  [&v] { v.enableLongExposure(); },
                                  [&v] { v.capture.requestAbort(); },
                                  [this] { posted_.push_back(captureSetupKey); },
                                  [this] { posted_.push_back(capture::captureStartKey); }};
    return remote::answerBridgeRequest(context, request);
}

void BridgeOwner::runPosted() {
    // A command may run a nested loop that answers further requests.
    std::vector<common::CommandKey> now;
    // Emptying posted_ before running anything lets a nested request queue more keys without
    // disturbing the loop below; those keys wait for the next call.
    now.swap(posted_);
    for (const common::CommandKey key : now) view_.runCommand(key);
}

}  // namespace nj::app
