#pragma once
// The view's end of the bridge to nightjar-ascom: answers each request from
// the view's state and keeps the commands a request queued ("Set&up" and
// "&Start" run after the reply has gone out, as posted commands do).
#include <string>
#include <vector>

#include "common/commandregistry.h"
#include "remote/bridgehandler.h"

namespace nj::app {

class CNightjarView;

class BridgeOwner : public remote::BridgeHandler {
  public:
    explicit BridgeOwner(CNightjarView& view) : view_(view) {}

    remote::BridgeReply handle(const remote::BridgeRequest& request) override;
    // Runs the commands queued by the requests answered so far.
    void runPosted();
    bool hasPosted() const { return !posted_.empty(); }

    // The FITS file the capture sequence saved last.
    std::string lastImagePath;

  private:
    CNightjarView& view_;
    std::vector<common::CommandKey> posted_;
};

}  // namespace nj::app
