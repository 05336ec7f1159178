/*
 * Loads the camera library with dlopen and forwards each method to the C function of the same
 * purpose. A method asks entry for the address, which is looked up once and then kept in entries_,
 * and passes it to call, which makes the call or gives a zero result when there is no address.
 * handle_ and entries_ belong together: load begins with unload, and unload drops both, so no
 * address outlives the library it points into.
 */
#include "sources/artemislibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>

namespace nj::sources {

namespace {

#ifndef NJ_PROGRAM_LIBDIR
#define NJ_PROGRAM_LIBDIR "lib/nightjar"
#endif

std::string inProgramFolder(const std::string& name) {
    const std::string folder = programLibraryFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / name).string();
}

// Function is the type of the declaration in artemisapi.h, so the arguments and result follow that
// header; dlsym itself checks no types. The decltype only names the result type without calling
// anything, and its {} gives 0 for an int and null for a pointer.
template <class Function, class... Args>
auto call(void* address, Args... args) {
    return address ? reinterpret_cast<Function*>(address)(args...)
                   : decltype(reinterpret_cast<Function*>(address)(args...)){};
}

}  // namespace

std::string programLibraryFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // With the default folder, /usr/bin/app gives /usr/bin, then /usr, then /usr/lib/nightjar. An
    // absolute NJ_PROGRAM_LIBDIR would replace the prefix altogether.
    return (program.parent_path().parent_path() / NJ_PROGRAM_LIBDIR).lexically_normal().string();
}

bool ArtemisLibrary::load(const std::string& name) {
    // The old library goes before the new one is tried, so a failed load leaves none loaded.
    unload();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A name with a slash is a path to one particular file, so the program's own folder is not
    // tried in its place.
    if (!handle_ && name.find('/') == std::string::npos) {
        const std::string own = inProgramFolder(name);
        if (!own.empty()) handle_ = dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return handle_ != nullptr;
}

std::string ArtemisLibrary::path() const {
    link_map* map = nullptr;
    if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return map->l_name;
}

void ArtemisLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    entries_.clear();
}

void* ArtemisLibrary::entry(const char* name) {
    if (!handle_) return nullptr;
    const auto found = entries_.find(name);
    if (found != entries_.end()) return found->second;
    void* address = dlsym(handle_, name);
    // A null address is stored too, so a missing optional entry point is searched for only once
    // per load.
    entries_.emplace(name, address);
    return address;
}

int ArtemisLibrary::connect(int on, int device) {
    return call<decltype(ArtemisConnect)>(entry("ArtemisConnect"), on, device);
}
int ArtemisLibrary::properties(ArtemisPropertiesRecord& record) {
    return call<decltype(ArtemisProperties)>(entry("ArtemisProperties"), &record);
}
int ArtemisLibrary::setAmplifierSwitched(int on) {
    return call<decltype(ArtemisSetAmplifierSwitched)>(entry("ArtemisSetAmplifierSwitched"), on);
}
int ArtemisLibrary::fifo(int on) {
    return call<decltype(ArtemisFIFO)>(entry("ArtemisFIFO"), on);
}
int ArtemisLibrary::isConnected() {
    // Only the low byte counts, so 0x0100 reads as 0: a library that returns a one-byte bool may
    // leave anything in the upper bits.
    return call<decltype(ArtemisIsConnected)>(entry("ArtemisIsConnected")) & 0xFF;
}
int ArtemisLibrary::startExposure(float seconds) {
    return call<decltype(ArtemisStartExposure)>(entry("ArtemisStartExposure"), seconds);
}
int ArtemisLibrary::abortExposure() {
    return call<decltype(ArtemisAbortExposure)>(entry("ArtemisAbortExposure"));
}
int ArtemisLibrary::imageReady() {
    return call<decltype(ArtemisImageReady)>(entry("ArtemisImageReady")) & 0xFF;
}
// The pixels stay the library's property and can go with the next image or connection; copyImage
// fills memory of the caller's own.
const std::uint16_t* ArtemisLibrary::imageBuffer() {
    return static_cast<const std::uint16_t*>(
        call<decltype(ArtemisImageBuffer)>(entry("ArtemisImageBuffer")));
}

int ArtemisLibrary::useServer(const std::string& server, const std::string& device) {
    return call<decltype(ArtemisUseServer)>(entry("ArtemisUseServer"), server.c_str(),
                                            device.c_str());
}
int ArtemisLibrary::cancelConnect() {
    return call<decltype(ArtemisCancelConnect)>(entry("ArtemisCancelConnect"));
}
int ArtemisLibrary::frameSize(int& width, int& height) {
    // Cleared first, because a missing entry point would leave the caller's old values in place.
    width = height = 0;
    return call<decltype(ArtemisFrameSize)>(entry("ArtemisFrameSize"), &width, &height);
}
int ArtemisLibrary::copyImage(std::uint16_t* into, int capacity, int& width, int& height) {
    width = height = 0;
    return call<decltype(ArtemisCopyImage)>(entry("ArtemisCopyImage"), into, capacity, &width,
                                            &height);
}
int ArtemisLibrary::listCameras(const std::string& server, std::string& names) {
    names.clear();
    void* address = entry("ArtemisListCameras");
    // Checked here because call would give 0, which means a server without cameras, whereas -1
    // means the list could not be had.
    if (!address) return -1;
    std::string buffer(4096, '\0');
    const int count = call<decltype(ArtemisListCameras)>(address, server.c_str(), buffer.data(),
                                                         static_cast<int>(buffer.size()));
    // Copies up to the first zero byte, dropping the unused rest of the buffer. A list longer than
    // the buffer arrives cut short, so count can be higher than the number of names in the text.
    names = buffer.c_str();
    return count;
}

int ArtemisLibrary::getControl(int id, ArtemisControlRecord& control) {
    return call<decltype(ArtemisGetControl)>(entry("ArtemisGetControl"), id, &control);
}
int ArtemisLibrary::setControl(int id, double value) {
    return call<decltype(ArtemisSetControl)>(entry("ArtemisSetControl"), id, value);
}
int ArtemisLibrary::imageCards(ArtemisImageCardsRecord& cards) {
    return call<decltype(ArtemisImageCards)>(entry("ArtemisImageCards"), &cards);
}

}  // namespace nj::sources
