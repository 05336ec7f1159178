#pragma once
// Serves the bridge socket from the Qt event loop: one QSocketNotifier for
// the listening socket and one per connected driver, so requests are
// answered on the window's thread, inside whatever loop runs there.
#include <QObject>
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "remote/bridgesocket.h"

namespace nj::app {
class CNightjarView;
}

namespace nj::qt {

class BridgeService : public QObject {
    Q_OBJECT
  public:
    explicit BridgeService(app::CNightjarView& view);
    ~BridgeService() override;

    // Starts listening at the bridge socket; logs why when it cannot.
    bool start();

  private:
    void clientChanged(int fd, bool added);

    app::CNightjarView& view_;
    remote::BridgeSocketServer server_;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    std::map<int, QSocketNotifier*> clientNotifiers_;
};

}  // namespace nj::qt
