/*
 * Connects the bridge server to Qt: socket notifiers report readable descriptors, and the server
 * then accepts or serves them. The server reports each client that comes or goes, which keeps the
 * notifier map in step.
 */
#include "app/qt/bridgeservice.h"

#include <QTimer>

#include "app/view/nightjarview.h"

namespace nj::qt {

BridgeService::BridgeService(app::CNightjarView& view)
    : view_(view), server_(view.bridge, view.host()) {
    server_.onClientChanged = [this](int fd, bool added) { clientChanged(fd, added); };
    // "Set&up" and "&Start" run after the reply, from the event loop.
    server_.afterReply = [this] {
        if (view_.bridge.hasPosted())
            QTimer::singleShot(0, this, [this] { view_.bridge.runPosted(); });
    };
}

BridgeService::~BridgeService() {
    // The server is destroyed after this body, so its callback must not reach the notifiers
    // deleted here.
    server_.onClientChanged = nullptr;
    for (auto& [fd, notifier] : clientNotifiers_) delete notifier;
}

bool BridgeService::start() {
    std::string error;
    if (!server_.listen(remote::bridgeSocketPath(), error)) {
        view_.host().statusLog("Bridge not available: " + error);
        return false;
    }
    listenNotifier_ = std::make_unique<QSocketNotifier>(server_.listenFd(), QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { server_.acceptPending(); });
    return true;
}

void BridgeService::clientChanged(int fd, bool added) {
    if (added) {
        // Created without a parent: the map owns it until clientChanged or the destructor deletes
        // it.
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, fd] { server_.serviceClient(fd); });
        clientNotifiers_[fd] = notifier;
        return;
    }
    const auto found = clientNotifiers_.find(fd);
    if (found == clientNotifiers_.end()) return;
    // May be inside this notifier's own signal.
    found->second->setEnabled(false);
    found->second->deleteLater();
    clientNotifiers_.erase(found);
}

}  // namespace nj::qt
