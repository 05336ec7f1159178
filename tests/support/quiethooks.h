#pragma once
// Capture hooks over one source that show nothing and save nothing; a test
// overrides what it watches.
#include <optional>
#include <string>

#include "capture/capturehooks.h"
#include "sources/framesource.h"

namespace nj::test {

class QuietHooks : public capture::CaptureHooks {
  public:
    explicit QuietHooks(sources::FrameSource& source) : source_(source) {}

    sources::FrameSource* frameSource() override { return &source_; }
    void layoutWindow() override {}
    std::optional<capture::SaveFailure> saveImage(const std::string&) override {
        return std::nullopt;
    }
    void showImage(int, bool) override {}
    void showCaptionOnly() override {}
    void setCaption(const std::string&) override {}

  protected:
    sources::FrameSource& source() { return source_; }

  private:
    sources::FrameSource& source_;
};

}  // namespace nj::test
