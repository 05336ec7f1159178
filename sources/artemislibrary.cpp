/*
 * Opens a shared library at run time and passes camera calls on to it. Each wrapper asks entry()
 * for an address and hands it to call(), which invokes it with the signature declared in the API
 * header. handle_ and entries_ belong together: load() starts by dropping both through unload(),
 * so cached addresses do not outlive the library they came from.
 */
#include "sources/artemislibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace nj::sources {

namespace {

std::string besideProgram(const std::string& name) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path() / name).string();
}

template <class Function, class... Args>
auto call(void* address, Args... args) {
    // decltype does not evaluate the call, so a null address yields a value-initialised result: 0
    // for int, null for a pointer.
    return address ? reinterpret_cast<Function*>(address)(args...)
                   : decltype(reinterpret_cast<Function*>(address)(args...)){};
}

}  // namespace

bool ArtemisLibrary::load(const std::string& name) {
    unload();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A name with a slash is already a path, so only bare names get the second try.
    if (!handle_ && name.find('/') == std::string::npos) {
        const std::string beside = besideProgram(name);
        if (!beside.empty()) handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return handle_ != nullptr;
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
    // Null is stored too, so a missing symbol is looked up just once per load.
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
    // Only the low byte counts: 0x101 reads as 1, 0x100 as 0.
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
const std::uint16_t* ArtemisLibrary::imageBuffer() {
    return static_cast<const std::uint16_t*>(
        call<decltype(ArtemisImageBuffer)>(entry("ArtemisImageBuffer")));
}

}  // namespace nj::sources
