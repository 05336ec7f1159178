#pragma once
// A SANE device as the TWAIN-kind still-image source: each grab is one
// acquisition, handed on as the scratch bitmap file or a clipboard bitmap.
#include <string>
#include <string_view>
#include <vector>

#include "host/clipboard.h"
#include "host/prompts.h"
#include "sources/sanescanner.h"
#include "sources/stillsource.h"

namespace nj::sources {

class TwainSource : public StillSource {
  public:
    // The longest an acquisition may take before the device counts as gone.
    static constexpr int acquireTimeoutMs = 60000;

    TwainSource(host::Clipboard& clipboard, SaneDeviceInfo device);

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

    // One whole acquisition; false (and no frame) when it failed.
    bool grab() override;
    bool deviceLost() const override { return lost_; }
    bool copyFrameToClipboard() override;
    bool saveFrameToFile(const std::string& path) override;
    // Acquires one image straight into a bitmap file ("Video Preview").
    bool acquireToFile(const std::string& path);

  private:
    host::Clipboard& clipboard_;
    SaneDeviceInfo device_;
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
