#pragma once
// A SANE device as the TWAIN-kind still-image source: each grab is one
// acquisition, handed on as the scratch bitmap file or a clipboard bitmap.
// The device is read on a worker thread; the window goes on meanwhile, and
// Escape or the time limit cancels the scan.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "sources/sanescanner.h"
#include "sources/stillsource.h"

namespace nj::sources {

class TwainSource : public StillSource {
  public:
    // The longest an acquisition may take before the device counts as gone.
    static constexpr int acquireTimeoutMs = 60000;

    // escapeCount counts the Escape presses (none are seen without it).
    TwainSource(host::Host& host, SaneDeviceInfo device,
                std::function<std::uint64_t()> escapeCount = nullptr,
                int acquireLimitMs = acquireTimeoutMs);

    common::SourceKind kind() const override { return common::SourceKind::twain; }
    std::string name() const override { return device_.label; }
    const std::string& deviceName() const { return device_.name; }

    // Opens the device; the handle is held until disconnect.
    bool connect(int index) override;
    void disconnect() override;
    bool isConnected() const override { return scanner_.isOpen(); }
    const std::string& lastError() const { return scanner_.error(); }
    SourceCapabilities capabilities() const override { return {}; }
    // Still sources have no format query; the size comes with each image.
    FrameSize frameSize() const override { return {frame_.width, frame_.height}; }

    // One whole acquisition; false (and no frame) when it failed, timed out
    // or Escape cancelled it. A device that failed or did not answer in
    // time counts as gone.
    bool grab() override;
    bool deviceLost() const override { return lost_; }
    bool copyFrameToClipboard() override;
    bool saveFrameToFile(const std::string& path) override;
    // Acquires one image straight into a bitmap file ("Video Preview").
    bool acquireToFile(const std::string& path);

  private:
    host::Host& host_;
    SaneDeviceInfo device_;
    std::function<std::uint64_t()> escapeCount_;
    int acquireLimitMs_;
    SaneScanner scanner_;
    VideoFrame frame_;
    bool haveFrame_ = false;
    bool lost_ = false;
};

// "Twain devices": the SANE devices to choose from; chosen is an index or -1.
struct TwainSourceDialog : host::DialogModel {
    std::vector<SaneDeviceInfo> devices;
    int chosen = -1;
    std::string_view caption() const override { return "Select Source"; }
};

}  // namespace nj::sources
