#pragma once
// The view's end of the bridge to nightjar-ascom: answers each request from
// the view's state, keeps the record of the exposure a driver asked for and
// the commands a request queued ("Set&up" and "&Start" run after the reply
// has gone out, as posted commands do).
#include <cstdint>
#include <string>
#include <vector>
#include "imagefiles/imagemetadata.h"

#include "common/commandregistry.h"
#include "remote/bridgeexposure.h"
#include "remote/bridgehandler.h"
#include "remote/bridgerequests.h"

namespace nj::app {

class CNightjarView;

class BridgeOwner : public remote::BridgeHandler {
  public:
    explicit BridgeOwner(CNightjarView& view) : view_(view) {}

    remote::BridgeReply handle(const remote::BridgeRequest& request) override;
    // Runs the commands queued by the requests answered so far.
    void runPosted();
    bool hasPosted() const { return !posted_.empty(); }

    // The capture saved an image of this metadata in this file (a colour
    // set under the name of the set).
    void imageSaved(const std::string& path, const imagefiles::ImageMetadata& meta, bool colour);
    // The capture sequence ended.
    void captureEnded();

    const remote::BridgeExposure& exposure() const { return exposure_; }

  private:
    CNightjarView& view_;
    std::vector<common::CommandKey> posted_;
    remote::BridgeExposure exposure_;
    remote::ExposureOverrides overrides_;
};

}  // namespace nj::app
