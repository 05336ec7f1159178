#pragma once
// The cooled-camera library loaded at run time. Each entry point is looked
// up by name at its first call and kept while the library stays loaded; a
// call into a library that is not loaded, or lacks the entry point, does
// nothing and returns 0.
#include <cstdint>
#include <map>
#include <string>

#include "sources/artemis-indi/artemisapi.h"

namespace nj::sources {

inline constexpr const char* defaultArtemisLibrary = "libartemisccd.so";

class ArtemisLibrary {
  public:
    ArtemisLibrary() = default;
    ~ArtemisLibrary() { unload(); }
    ArtemisLibrary(const ArtemisLibrary&) = delete;
    ArtemisLibrary& operator=(const ArtemisLibrary&) = delete;

    // A bare name is looked for on the library path, then beside the program.
    bool load(const std::string& name);
    void unload();
    bool loaded() const { return handle_ != nullptr; }

    int connect(int on, int device);
    int properties(ArtemisPropertiesRecord& record);
    int setAmplifierSwitched(int on);
    int fifo(int on);
    int isConnected();
    int startExposure(float seconds);
    int abortExposure();
    int imageReady();
    const std::uint16_t* imageBuffer();

  private:
    void* entry(const char* name);

    void* handle_ = nullptr;
    std::map<std::string, void*> entries_;
};

}  // namespace nj::sources
