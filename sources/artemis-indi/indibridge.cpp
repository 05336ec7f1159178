// libartemisccd.so: the cooled-camera entry points over an INDI CCD. The
// server and device come from ArtemisUseServer (the program's settings),
// NIGHTJAR_INDI_SERVER ("host:port") and NIGHTJAR_INDI_DEVICE override them;
// by default localhost:7624 and the first CCD the server has.
#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sources/artemis-indi/artemisapi.h"
#include "sources/artemis-indi/cameracontrols.h"
#include "sources/artemis-indi/devicestate.h"
#include "sources/artemis-indi/fitsblob.h"
#include "sources/artemis-indi/indiwatch.h"

namespace {

using namespace std::chrono_literals;
constexpr auto answerLimit = 5s;
// How long a disconnect waits for the camera to say it is off.
constexpr auto disconnectLimit = 2s;

std::mutex choiceMutex;
std::string chosenServer;
std::string chosenDevice;
std::atomic<bool> cancelRequested{false};

std::string fromEnvironment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : otherwise;
}

class CcdClient : public nj::indi::WatchingClient {
  public:
    // Connects to the server and the camera; false when either does not
    // answer in time or the connect is cancelled.
    bool open(const std::string& server, const std::string& device) {
        wanted_ = device;
        if (!connectTo(nj::indi::parseServer(server))) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        if (!waitFor(lock, answerLimit, [this] { return !(device_ = chooseCamera()).empty(); }))
            return false;
        const std::string name = device_;
        // Only the camera's answer to this connect counts: a disconnect
        // another client (or our own last connection) asked for may still
        // be on its way, and the camera answers every connect.
        const int before = devices_[device_].connectionUpdates;
        lock.unlock();
        connectDevice(name.c_str());
        setBLOBMode(B_ALSO, name.c_str(), nullptr);
        lock.lock();
        // A driver that is connected already may not answer at all: after a
        // moment its state as it is counts.
        const auto patience = std::chrono::steady_clock::now() + 1s;
        return waitFor(lock, answerLimit, [this, before, patience] {
            const DeviceState& d = devices_[device_];
            const bool answered =
                d.connectionUpdates > before || std::chrono::steady_clock::now() > patience;
            return answered && d.connected && d.sensorWidth > 0 && d.sensorHeight > 0;
        });
    }

    void close() {
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            device = device_;
        }
        if (!device.empty() && isServerConnected()) {
            disconnectDevice(device.c_str());
            // The camera's answer is awaited before the connection goes: the
            // server may otherwise take our disconnect after the connect of
            // the next client (our own next connection among them), and the
            // camera that client was given would go off under it.
            std::unique_lock<std::mutex> lock(mutex_);
            waitFor(lock, disconnectLimit, [this] { return !camera().connected; });
        }
        disconnectServer();
    }

    bool connected() {
        std::lock_guard<std::mutex> lock(mutex_);
        return serverUp_ && camera().connected;
    }

    void sensorSize(int& width, int& height) {
        std::lock_guard<std::mutex> lock(mutex_);
        width = camera().sensorWidth;
        height = camera().sensorHeight;
    }

    void frameSize(int& width, int& height) {
        std::lock_guard<std::mutex> lock(mutex_);
        const FrameGeometry frame = camera().frame();
        width = frame.width;
        height = frame.height;
    }

    bool startExposure(double seconds) {
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!serverUp_ || !camera().connected) return false;
            ready_ = false;
            exposure_ = Exposure::requested;
            exposureSeconds_ = seconds;
            device = device_;
        }
        sendNewNumber(device.c_str(), "CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", seconds);
        return true;
    }

    bool abortExposure() {
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!serverUp_ || !camera().connected) return false;
            ready_ = false;
            exposure_ = Exposure::none;
            device = device_;
        }
        sendNewSwitch(device.c_str(), "CCD_ABORT_EXPOSURE", "ABORT");
        return true;
    }

    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ready_;
    }

    // The pointer leads into pixels_, so it holds only until the next image replaces that buffer
    // or the client is destroyed. Null when no image has come since the last start or abort.
    std::uint16_t* image() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ready_ && !pixels_.empty() ? pixels_.data() : nullptr;
    }

    bool copyImage(std::uint16_t* into, int capacity, int& width, int& height) {
        std::lock_guard<std::mutex> lock(mutex_);
        width = ready_ ? imageWidth_ : 0;
        height = ready_ ? imageHeight_ : 0;
        if (!ready_ || !into || capacity < 0 || static_cast<std::size_t>(capacity) < pixels_.size())
            return false;
        std::copy(pixels_.begin(), pixels_.end(), into);
        return true;
    }

    bool control(int id, ArtemisControlRecord& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        return camera().connected && readControl(camera(), id, setPoint_, out);
    }

    bool setControl(int id, double value) {
        const ControlPlace* place = controlPlace(id);
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ArtemisControlRecord now;
            if (!place || !serverUp_ || !readControl(camera(), id, setPoint_, now) || now.readOnly)
                return false;
            if (id == artemisSetPoint) setPoint_ = value;
            device = device_;
        }
        if (place->onOff) {
            sendNewSwitch(device.c_str(), place->vector, value != 0 ? "COOLER_ON" : "COOLER_OFF");
            return true;
        }
        // The other elements of the vector go with their values as they are.
        INDI::PropertyNumber vector = getDevice(device.c_str()).getNumber(place->vector);
        if (!vector.isValid()) return false;
        for (std::size_t i = 0; i < vector.size(); ++i) {
            const std::string element = vector[i].getName();
            if (element == place->element || (id == artemisBinning && element == "VER_BIN"))
                vector[i].setValue(value);
        }
        sendNewNumber(vector);
        return true;
    }

    bool cards(ArtemisImageCardsRecord& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_) return false;
        out = cards_;
        return true;
    }

  protected:
    bool cancelled() const override { return cancelRequested; }

    void afterProperty(const std::string& device, INDI::Property property) override {
        if (device != device_) return;
        const std::string name = property.getName();
        // Only the image of the exposure we asked for counts: the camera
        // says it is busy with it before its image comes, and an image
        // another client asked for arrives before that or after ours.
        if (name == "CCD_EXPOSURE") {
            const bool busy = property.getState() == IPS_BUSY;
            if (exposure_ == Exposure::requested && busy) exposure_ = Exposure::running;
            // The image is handed out once the camera has also said that
            // the exposure is over: a driver refuses a new exposure asked
            // for before then.
            if (exposure_ == Exposure::delivered && !busy) {
                ready_ = true;
                exposure_ = Exposure::none;
            }
            exposureBusy_ = busy;
        }
        if (property.getType() != INDI_BLOB || exposure_ != Exposure::running) return;
        auto* vector = property.getBLOB();
        if (!vector) return;
        for (auto& blob : *vector) {
            if (blob.getBlobLen() <= 0 || !blob.getBlob()) continue;
            FitsImage fits;
            if (!readFits16(static_cast<const std::uint8_t*>(blob.getBlob()),
                            static_cast<std::size_t>(blob.getBlobLen()), fits))
                continue;
            pixels_ = std::move(fits.pixels);
            imageWidth_ = fits.width;
            imageHeight_ = fits.height;
            cards_ = imageCards(camera(), device_, setPoint_, exposureSeconds_);
            // A driver that said the exposure was over before sending its
            // image has nothing more to say.
            if (exposureBusy_) {
                exposure_ = Exposure::delivered;
            } else {
                ready_ = true;
                exposure_ = Exposure::none;
            }
        }
    }

  private:
    // delivered: its image has come, the camera has not yet said it is done.
    enum class Exposure { none, requested, running, delivered };

    std::string chooseCamera() const {
        return chooseDevice(wanted_, INDI::BaseDevice::CCD_INTERFACE);
    }

    DeviceState& camera() { return devices_[device_]; }

    std::string wanted_;
    std::string device_;
    Exposure exposure_ = Exposure::none;
    bool exposureBusy_ = false;  // as the camera last said
    double exposureSeconds_ = 0;
    double setPoint_ = std::nan("");  // the last set-point asked for
    ArtemisImageCardsRecord cards_{};
    bool ready_ = false;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::vector<std::uint16_t> pixels_;
};

// Asks a server which CCD devices it has: every device the server tells of
// within the limit, once the server has been quiet for a moment.
class CameraLister : public nj::indi::WatchingClient {
  public:
    int list(const std::string& server, std::vector<std::string>& names) {
        if (!connectTo(nj::indi::parseServer(server))) return -1;
        names = devicesWith(INDI::BaseDevice::CCD_INTERFACE, 3s);
        disconnectServer();
        return static_cast<int>(names.size());
    }

  protected:
    bool cancelled() const override { return cancelRequested; }
};

std::mutex clientMutex;
std::unique_ptr<CcdClient> client;

// The pointer stays good until the next ArtemisConnect, which destroys the client.
CcdClient* current() {
    std::lock_guard<std::mutex> lock(clientMutex);
    return client.get();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ArtemisUseServer(const char* server,
                                                            const char* device) {
    std::lock_guard<std::mutex> lock(choiceMutex);
    chosenServer = server ? server : "";
    chosenDevice = device ? device : "";
    cancelRequested = false;
    return 1;
}

__attribute__((visibility("default"))) int ArtemisCancelConnect() {
    cancelRequested = true;
    return 1;
}

__attribute__((visibility("default"))) int ArtemisConnect(int connect, int) {
    // The client writes to the server's socket; a server gone the moment
    // before must not end the program with SIGPIPE. A program that handles
    // the signal itself keeps its handler.
    struct sigaction now {};
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    std::lock_guard<std::mutex> lock(clientMutex);
    if (client) client->close();
    client.reset();
    if (!connect) return 1;
    std::string server, device;
    {
        std::lock_guard<std::mutex> choice(choiceMutex);
        server = fromEnvironment("NIGHTJAR_INDI_SERVER", chosenServer);
        device = fromEnvironment("NIGHTJAR_INDI_DEVICE", chosenDevice);
    }
    auto made = std::make_unique<CcdClient>();
    if (!made->open(server, device)) {
        made->close();
        return 0;
    }
    client = std::move(made);
    return 1;
}

__attribute__((visibility("default"))) int ArtemisListCameras(const char* server, char* names,
                                                              int size) {
    std::vector<std::string> found;
    CameraLister lister;
    const int count = lister.list(server ? server : "", found);
    std::string text;
    for (const std::string& name : found) text += name + "\n";
    if (names && size > 0) {
        const std::size_t room = static_cast<std::size_t>(size) - 1;
        const std::size_t length = std::min(room, text.size());
        std::memcpy(names, text.data(), length);
        names[length] = '\0';
    }
    return count;
}

__attribute__((visibility("default"))) int ArtemisProperties(ArtemisPropertiesRecord* properties) {
    CcdClient* c = current();
    if (!c || !properties) return 0;
    std::memset(properties, 0, sizeof *properties);
    c->sensorSize(properties->pixelsX, properties->pixelsY);
    std::strncpy(properties->description, "INDI CCD", sizeof properties->description - 1);
    std::strncpy(properties->manufacturer, "INDI", sizeof properties->manufacturer - 1);
    return 1;
}

// The INDI camera switches its own amplifier and has no FIFO to turn on.
__attribute__((visibility("default"))) int ArtemisSetAmplifierSwitched(int) {
    return current() ? 1 : 0;
}
__attribute__((visibility("default"))) int ArtemisFIFO(int) {
    return current() ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisIsConnected() {
    CcdClient* c = current();
    return c && c->connected() ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisFrameSize(int* width, int* height) {
    CcdClient* c = current();
    int w = 0, h = 0;
    if (c) c->frameSize(w, h);
    if (width) *width = w;
    if (height) *height = h;
    return c && w > 0 && h > 0 ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisStartExposure(float seconds) {
    CcdClient* c = current();
    return c && c->startExposure(seconds) ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisAbortExposure() {
    CcdClient* c = current();
    return c && c->abortExposure() ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisImageReady() {
    CcdClient* c = current();
    return c && c->ready() ? 1 : 0;
}

__attribute__((visibility("default"))) void* ArtemisImageBuffer() {
    CcdClient* c = current();
    return c ? c->image() : nullptr;
}

__attribute__((visibility("default"))) int ArtemisCopyImage(std::uint16_t* into, int capacity,
                                                            int* width, int* height) {
    CcdClient* c = current();
    int w = 0, h = 0;
    const bool copied = c && c->copyImage(into, capacity, w, h);
    if (width) *width = w;
    if (height) *height = h;
    return copied ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisGetControl(int id,
                                                             ArtemisControlRecord* control) {
    CcdClient* c = current();
    return c && control && c->control(id, *control) ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisSetControl(int id, double value) {
    CcdClient* c = current();
    return c && c->setControl(id, value) ? 1 : 0;
}

__attribute__((visibility("default"))) int ArtemisImageCards(ArtemisImageCardsRecord* cards) {
    CcdClient* c = current();
    return c && cards && c->cards(*cards) ? 1 : 0;
}
}
