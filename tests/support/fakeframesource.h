#pragma once
// A frame source whose frames are known exactly: every pixel has the same
// BGR value, except an optional single bright pixel.
#include <functional>
#include <string>
#include <vector>

#include "host/clipboard.h"
#include "host/clocks.h"
#include "sources/framesource.h"

namespace nj::test {

class FakeFrameSource : public sources::FrameSource {
  public:
    FakeFrameSource(host::Clipboard& clipboard, const host::Clocks& clocks, int width, int height)
        : width(width), height(height), clipboard_(clipboard), clocks_(clocks) {}

    int width;
    int height;
    std::uint8_t blue = 10, green = 20, red = 30;
    // A pixel (x, y from the top) with value 255 in all channels; -1 for none.
    int spotX = -1, spotY = -1;
    bool refuseConnect = false;
    std::vector<std::int64_t> grabTimes;
    std::vector<std::string> recordings;

    common::SourceKind sourceKind = common::SourceKind::vfw;
    common::SourceKind kind() const override { return sourceKind; }
    std::string name() const override { return "Fake camera"; }
    bool connect(int) override { return connected_ = !refuseConnect; }
    void disconnect() override { connected_ = false; }
    bool isConnected() const override { return connected_; }
    sources::SourceCapabilities capabilities() const override { return {}; }
    sources::FrameSize frameSize() const override { return {width, height}; }
    bool grab() override;
    bool copyFrameToClipboard() override;
    bool saveFrameToFile(const std::string& path) override;
    // Records nothing: the request is kept and refused.
    bool startRecording(const sources::RecordingRequest& request) override {
        recordings.push_back(request.path);
        return false;
    }
    bool continueRecording() override { return false; }
    bool finishRecording() override { return false; }
    bool recording() const override { return false; }
    void setLiveVideo(sources::LiveVideoMode mode) override { liveVideo = mode; }
    void setPreviewInterval(int) override {}
    bool showSourceDialog() override { return false; }
    bool showFormatDialog() override { return false; }
    bool showDisplayDialog() override { return false; }
    bool showCompressionDialog() override { return false; }

    sources::LiveVideoMode liveVideo = sources::LiveVideoMode::none;

  private:
    // 24-bit pixels, top row first.
    std::vector<std::uint8_t> topDownPixels() const;

    host::Clipboard& clipboard_;
    const host::Clocks& clocks_;
    bool connected_ = false;
};

}  // namespace nj::test
