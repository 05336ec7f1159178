#pragma once
// A source of single images (a scanner, a cooled camera): it records no
// video, has no live picture and none of the video dialogs, so those calls
// do nothing and say so.
#include "sources/framesource.h"

namespace nj::sources {

class StillSource : public FrameSource {
  public:
    bool startRecording(const RecordingRequest&) override { return false; }
    bool continueRecording() override { return false; }
    bool finishRecording() override { return false; }
    bool recording() const override { return false; }
    void setLiveVideo(LiveVideoMode) override {}
    void setPreviewInterval(int) override {}
    bool showSourceDialog() override { return false; }
    bool showFormatDialog() override { return false; }
    bool showDisplayDialog() override { return false; }
    bool showCompressionDialog() override { return false; }
};

}  // namespace nj::sources
