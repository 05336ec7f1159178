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
inline constexpr const char* defaultIndiServer = "localhost:7624";

// Where the program keeps its own libraries, relative to the folder above
// its bin/ (set by the build from the install layout).
std::string programLibraryFolder();

class ArtemisLibrary {
  public:
    ArtemisLibrary() = default;
    ~ArtemisLibrary() { unload(); }
    ArtemisLibrary(const ArtemisLibrary&) = delete;
    ArtemisLibrary& operator=(const ArtemisLibrary&) = delete;

    // A bare name is looked for on the library path, then in the program's
    // own library folder (lib/nightjar of its prefix, also in the build tree).
    bool load(const std::string& name);
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    // The file the library was loaded from; empty when none is loaded.
    std::string path() const;
    // Whether the library has the entry point (for the optional ones).
    bool has(const char* name) { return entry(name) != nullptr; }

    int connect(int on, int device);
    int properties(ArtemisPropertiesRecord& record);
    int setAmplifierSwitched(int on);
    int fifo(int on);
    int isConnected();
    int startExposure(float seconds);
    int abortExposure();
    int imageReady();
    const std::uint16_t* imageBuffer();

    // The optional entry points; 0 (or -1 for listCameras) when missing.
    int useServer(const std::string& server, const std::string& device);
    int cancelConnect();
    int frameSize(int& width, int& height);
    int copyImage(std::uint16_t* into, int capacity, int& width, int& height);
    int listCameras(const std::string& server, std::string& names);
    int getControl(int id, ArtemisControlRecord& control);
    int setControl(int id, double value);
    int imageCards(ArtemisImageCardsRecord& cards);

  private:
    void* entry(const char* name);

    void* handle_ = nullptr;
    std::map<std::string, void*> entries_;
};

}  // namespace nj::sources
