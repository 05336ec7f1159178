#pragma once
// What the view tests that capture share: the images go into the test's
// folder under a prefix, and a capture runs from its Start command to its
// end on virtual time.
#include <gtest/gtest.h>

#include <string>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "tests/support/testhost.h"

namespace nj::app {

inline void captureInto(CNightjarView& view, const std::string& directory,
                        const std::string& prefix) {
    view.captureSettings.imageDirectory = directory;
    view.captureSettings.fileNamePrefix = prefix;
}

// A capture of images images of frames frames each, run to its end.
inline void runCapture(CNightjarView& view, test::TestHost& host, int images, int frames) {
    view.captureSettings.totalImages = images;
    view.captureSettings.framesPerImage = frames;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    host.runUntilIdle();
}

}  // namespace nj::app
