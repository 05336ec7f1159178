// libartemisccd.so: the cooled-camera entry points over an INDI CCD. The
// server is NIGHTJAR_INDI_SERVER ("host:port", default localhost:7624) and
// the camera NIGHTJAR_INDI_DEVICE (default the first CCD the server has).
#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sources/artemis-indi/artemisapi.h"
#include "sources/artemis-indi/fitsblob.h"

namespace {

using namespace std::chrono_literals;
// Covers each of the two waits in open() separately, so both together can take ten seconds.
constexpr auto answerLimit = 5s;

// INDI delivers properties through the callbacks on a thread of its own, while the entry points
// call the public methods. look() turns what arrives into plain fields under mutex_ and signals
// changed_, on which open() waits. Commands go out with mutex_ released, since the callbacks need
// it too.
class CcdClient : public INDI::BaseClient {
  public:
    // Connects to the server and the camera; false when either does not answer.
    bool open() {
        std::string server = "localhost:7624";
        if (const char* s = std::getenv("NIGHTJAR_INDI_SERVER"); s && *s) server = s;
        // "astro:7700" splits into host astro and port 7700; without a colon the whole text is the
        // host and the port is 7624.
        const std::size_t colon = server.rfind(':');
        const std::string host = colon == std::string::npos ? server : server.substr(0, colon);
        const unsigned port = colon == std::string::npos
                                  ? 7624
                                  : static_cast<unsigned>(std::atoi(server.c_str() + colon + 1));
        // wanted_ is set before connectServer(), so no callback can read it while it changes.
        if (const char* d = std::getenv("NIGHTJAR_INDI_DEVICE"); d && *d) {
            wanted_ = d;
            watchDevice(d);
        }
        setServer(host.c_str(), port);
        setConnectionTimeout(3, 0);
        if (!connectServer()) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        // Both are needed first: the camera's name, and its CONNECTION switch, which
        // connectDevice() operates.
        if (!changed_.wait_for(lock, answerLimit,
                               [this] { return !device_.empty() && switchSeen_; }))
            return false;
        const std::string device = device_;
        lock.unlock();
        connectDevice(device.c_str());
        // An INDI server holds back BLOBs until a client asks for them; B_ALSO brings images along
        // with the other properties.
        setBLOBMode(B_ALSO, device.c_str(), nullptr);
        lock.lock();
        return changed_.wait_for(lock, answerLimit,
                                 [this] { return cameraConnected_ && width_ > 0 && height_ > 0; });
    }

    void close() {
        std::string device;
        {
            // mutex_ is not recursive and serverDisconnected() locks it, so only the name is
            // copied under the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            device = device_;
        }
        if (!device.empty() && isServerConnected()) disconnectDevice(device.c_str());
        disconnectServer();
    }

    bool connected() {
        std::lock_guard<std::mutex> lock(mutex_);
        return serverUp_ && cameraConnected_;
    }

    void size(int& width, int& height) {
        std::lock_guard<std::mutex> lock(mutex_);
        width = width_;
        height = height_;
    }

    bool startExposure(double seconds) {
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!serverUp_ || !cameraConnected_) return false;
            // Both flags are reset before the request goes out; done afterwards, the reset could
            // wipe out an image that had already arrived.
            ready_ = false;
            aborted_ = false;
            device = device_;
        }
        sendNewNumber(device.c_str(), "CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", seconds);
        return true;
    }

    bool abortExposure() {
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!serverUp_ || !cameraConnected_) return false;
            ready_ = false;
            // From here look() drops arriving images until startExposure() clears the flag.
            aborted_ = true;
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

  protected:
    void newProperty(INDI::Property property) override { look(property); }
    void updateProperty(INDI::Property property) override { look(property); }
    void serverConnected() override {
        std::lock_guard<std::mutex> lock(mutex_);
        serverUp_ = true;
    }
    void serverDisconnected(int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        serverUp_ = false;
        cameraConnected_ = false;
        changed_.notify_all();
    }

  private:
    // DRIVER_INTERFACE is a bit mask written as decimal text, because one driver may serve several
    // roles: "6" is CCD (2) plus guider (4), and 6 & 2 is non-zero.
    static bool isCcd(INDI::Property property) {
        if (std::strcmp(property.getName(), "DRIVER_INFO") != 0) return false;
        auto* text = property.getText();
        auto* interface = text ? text->findWidgetByName("DRIVER_INTERFACE") : nullptr;
        return interface && (std::atoi(interface->getText()) & INDI::BaseDevice::CCD_INTERFACE);
    }

    // New and updated properties both end here. The first match fixes device_ for the life of the
    // client; properties of other devices are passed over.
    void look(INDI::Property property) {
        const std::string name = property.getName();
        const std::string device = property.getDeviceName();
        std::lock_guard<std::mutex> lock(mutex_);
        // The camera is the device named, or else the first that says it is a CCD.
        if (device_.empty() && (wanted_.empty() ? isCcd(property) : device == wanted_))
            device_ = device;
        if (device != device_) return;
        if (name == "CONNECTION") {
            switchSeen_ = true;
            if (auto* s = property.getSwitch()) {
                const ISwitch* on = s->findOnSwitch();
                // With no switch on this is false, and an alert state overrides a CONNECT that is
                // on.
                cameraConnected_ =
                    on && std::strcmp(on->name, "CONNECT") == 0 && property.getState() != IPS_ALERT;
            }
        } else if (name == "CCD_INFO") {
            if (auto* n = property.getNumber()) {
                if (auto* x = n->findWidgetByName("CCD_MAX_X"))
                    width_ = static_cast<int>(x->getValue());
                if (auto* y = n->findWidgetByName("CCD_MAX_Y"))
                    height_ = static_cast<int>(y->getValue());
            }
        } else if (property.getType() == INDI_BLOB && !aborted_) {
            if (auto* b = property.getBLOB()) {
                for (auto& blob : *b) {
                    if (blob.getBlobLen() <= 0 || !blob.getBlob()) continue;
                    FitsImage fits;
                    // A BLOB that readFits16() refuses leaves the previous image and ready_ as
                    // they were; of several readable ones the last stays.
                    if (readFits16(static_cast<const std::uint8_t*>(blob.getBlob()),
                                   static_cast<std::size_t>(blob.getBlobLen()), fits)) {
                        // Pixels, dimensions and ready_ change under one lock, so a caller that
                        // sees ready_ finds the matching image. The image's own size replaces that
                        // of CCD_INFO.
                        pixels_ = std::move(fits.pixels);
                        width_ = fits.width;
                        height_ = fits.height;
                        ready_ = true;
                    }
                }
            }
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string wanted_;
    std::string device_;
    bool serverUp_ = false;
    bool switchSeen_ = false;
    bool cameraConnected_ = false;
    int width_ = 0;
    int height_ = 0;
    bool ready_ = false;
    bool aborted_ = false;  // an image still on its way belongs to no exposure
    std::vector<std::uint16_t> pixels_;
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

// A previous client is closed first in either case, so connecting twice starts afresh and
// disconnecting with none open still returns 1. clientMutex is held through open(), so other entry
// points wait in current() until the outcome is known.
__attribute__((visibility("default"))) int ArtemisConnect(int connect, int) {
    std::lock_guard<std::mutex> lock(clientMutex);
    if (client) client->close();
    client.reset();
    if (!connect) return 1;
    auto made = std::make_unique<CcdClient>();
    if (!made->open()) {
        // open() may fail with the server already connected, so that link is closed before the
        // client goes.
        made->close();
        return 0;
    }
    client = std::move(made);
    return 1;
}

__attribute__((visibility("default"))) int ArtemisProperties(ArtemisPropertiesRecord* properties) {
    CcdClient* c = current();
    if (!c || !properties) return 0;
    // Zeroing leaves cameraFlags at 0, for which ArtemisSource skips ArtemisFIFO, and gives both
    // texts their terminator, as strncpy stops one byte short.
    std::memset(properties, 0, sizeof *properties);
    c->size(properties->pixelsX, properties->pixelsY);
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
}
