#pragma once
// Shared set-up of the tests that run real device stacks (GStreamer, SANE).
#include <dlfcn.h>
#include <sane/sane.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// SANE's loader unloads the backend at sane_exit. The test backend's reader
// thread can still hold a buffer when a scan is cancelled at its very end, and
// a leak report from an unloaded library names no module, so no suppression
// can match it. Opening the backend once more with RTLD_NODELETE keeps it
// mapped for the life of the process; the backend sits in the "sane" folder
// beside libsane itself.
inline void keepSaneTestBackendLoaded() {
    static const bool kept = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&sane_init), &info) == 0 || !info.dli_fname)
            return false;
        const auto backend =
            std::filesystem::path(info.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
        return dlopen(backend.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}

// Points SANE at its test backend alone, with the given lines of its
// configuration (after defaults for a small colour test picture). SANE keeps
// the configuration folder for the whole process once it has read it, so
// every test of a process uses the same one, removed at exit.
inline void useSaneTestBackend(const std::string& extraLines = "") {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("nightjar-tests-sane-" + std::to_string(getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    std::filesystem::create_directories(folder.path);
    std::ofstream(folder.path / "dll.conf") << "test\n";
    std::ofstream(folder.path / "test.conf")
        << "number_of_devices 2\nmode Color\ndepth 8\nresolution 25.0\n"
           "test-picture \"Color pattern\"\nbr_x 40.0\nbr_y 30.0\n"
        << extraLines;
    setenv("SANE_CONFIG_DIR", folder.path.c_str(), 1);
    keepSaneTestBackendLoaded();
}

}  // namespace nj::test
