#pragma once
// Shared set-up of the tests that run real device stacks (GStreamer, SANE).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace nj::test {

// Every test has its own HOME, so GStreamer would scan its plugins again in
// each; one registry file for all tests of this user keeps that to once.
inline void useSharedGstreamerRegistry() {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("nightjar-tests-gst-registry-" + std::to_string(getuid()) + ".bin"))
                                 .string();
    setenv("GST_REGISTRY_1_0", path.c_str(), 1);
}

// A live test pattern as a video device: snow changes every frame.
inline std::string testPatternPipeline(int width, int height, const std::string& extra = "") {
    return "videotestsrc is-live=true pattern=snow " + extra +
           " ! capsfilter caps=video/x-raw,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=30/1";
}

}  // namespace nj::test
