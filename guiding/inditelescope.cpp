/*
 * Drives one telescope through an INDI client whose callbacks come from the library's own thread.
 * IndiTelescope forwards to Client, which must first get through open() and can then send number
 * and switch vectors. Each send notes beforehand how often its vector had been reported;
 * afterProperty() raises that count and stores the state, and answer() compares the two. The
 * callbacks and the callers share this state through mutex_. Listing the telescopes of a server
 * uses a short-lived client of its own.
 */
#include "guiding/inditelescope.h"

#include <libindi/basedevice.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "sources/artemis-indi/indiwatch.h"

namespace nj::guiding {

namespace {

using namespace std::chrono_literals;

// The INDI names for one direction. The opposite guide element is kept as well because a pulse
// sets it to zero.
struct AxisNames {
    const char* guideVector;
    const char* guideElement;
    const char* otherGuideElement;
    const char* motionVector;
    const char* motionElement;
};

// West is served by the default branch, so every path returns a full set of names.
AxisNames namesOf(Compass direction) {
    switch (direction) {
        case Compass::north:
            return {"TELESCOPE_TIMED_GUIDE_NS", "TIMED_GUIDE_N", "TIMED_GUIDE_S",
                    "TELESCOPE_MOTION_NS", "MOTION_NORTH"};
        case Compass::south:
            return {"TELESCOPE_TIMED_GUIDE_NS", "TIMED_GUIDE_S", "TIMED_GUIDE_N",
                    "TELESCOPE_MOTION_NS", "MOTION_SOUTH"};
        case Compass::east:
            return {"TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_E", "TIMED_GUIDE_W",
                    "TELESCOPE_MOTION_WE", "MOTION_EAST"};
        default:
            return {"TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_W", "TIMED_GUIDE_E",
                    "TELESCOPE_MOTION_WE", "MOTION_WEST"};
    }
}

// A program that handles SIGPIPE itself keeps its handler; otherwise a
// server gone the moment before a write must not end the program.
void ignoreBrokenPipes() {
    // With SIG_IGN such a write fails with an error that the caller can handle. The setting holds
    // for the whole process, not just for this client.
    struct sigaction now {};
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// The sends are made with mutex_ released; it is held only to read or change the shared state and
// while waiting for news.
class IndiTelescope::Client : public indi::WatchingClient {
  public:
    bool open(const std::string& server, const std::string& wanted,
              std::chrono::milliseconds limit) {
        ignoreBrokenPipes();
        // One deadline is set before connecting, so the time connectTo() takes comes off both
        // waits below: with a limit of 8 s and 2 s spent connecting, 6 s are left for them.
        const auto end = std::chrono::steady_clock::now() + limit;
        if (!connectTo(indi::parseServer(server))) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        const auto left = [end] {
            return std::max(std::chrono::steady_clock::duration::zero(),
                            end - std::chrono::steady_clock::now());
        };
        // The choice is made inside the condition and repeated at each look, because the server
        // announces its devices one after another. An empty name means that no fitting telescope
        // has turned up yet.
        if (!waitFor(lock, left(), [&] {
                return !(device_ = chooseDevice(wanted, INDI::BaseDevice::TELESCOPE_INTERFACE))
                            .empty();
            }))
            return false;
        const std::string name = device_;
        // Counted before the connect is sent, so that a report arriving while the lock is free is
        // still seen as newer.
        const int before = devices_[name].connectionUpdates;
        lock.unlock();
        connectDevice(name.c_str());
        lock.lock();
        // A telescope connected already (by another client) may not answer
        // the connect: after a moment its state as it is counts.
        const auto patience = std::chrono::steady_clock::now() + 1s;
        return waitFor(lock, left(), [&] {
            const DeviceState& d = devices_[device_];
            const bool answered =
                d.connectionUpdates > before || std::chrono::steady_clock::now() > patience;
            // Being connected is not enough: the coordinate vector must have arrived too, so that
            // a goto right after open() finds it.
            return answered && d.connected && d.numbers.count("EQUATORIAL_EOD_COORD") > 0;
        });
    }

    void close() {
        // The telescope stays connected for its other clients.
        if (isServerConnected()) disconnectServer();
    }

    // The flag is atomic because this is called from another thread while open() waits. Nothing
    // clears it, so a cancelled client stays cancelled and a new attempt needs a new object.
    void cancel() { cancel_ = true; }

    bool connected() {
        std::lock_guard<std::mutex> lock(mutex_);
        return up();
    }

    std::string device() {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_;
    }

    // False until a telescope is chosen, and for a vector that is neither number, switch nor text.
    bool offers(const std::string& vector) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_.empty()) return false;
        const DeviceState& d = devices_[device_];
        return d.numbers.count(vector) || d.switches.count(vector) || d.texts.count(vector);
    }

    // The request is prepared before the send, so even an immediate answer counts as a later
    // report. Elements the vector does not have are passed over.
    IndiRequest sendNumbers(const char* vector, const std::map<std::string, double>& values) {
        IndiRequest request = prepare(vector);
        if (!request.sent()) return request;
        INDI::PropertyNumber property = getDevice(device_.c_str()).getNumber(vector);
        // An empty request has reportsBefore -1, so sent() is false and answer() gives lost.
        if (!property.isValid()) return {};
        for (const auto& [element, value] : values)
            if (auto* widget = property.findWidgetByName(element.c_str())) widget->setValue(value);
        sendNewNumber(property);
        return request;
    }

    // The vector with only `on` switched on (none when empty).
    IndiRequest sendSwitch(const char* vector, const std::string& on) {
        IndiRequest request = prepare(vector);
        if (!request.sent()) return request;
        INDI::PropertySwitch property = getDevice(device_.c_str()).getSwitch(vector);
        if (!property.isValid()) return {};
        // All switches go off first, so at most `on` is set in what is sent. With an empty name
        // the vector goes out with everything off, which is how a motion is stopped.
        property.reset();
        if (!on.empty()) {
            auto* widget = property.findWidgetByName(on.c_str());
            // An unknown switch name sends nothing; going on would send the vector with everything
            // off.
            if (!widget) return {};
            widget->setState(ISS_ON);
        }
        sendNewSwitch(property);
        return request;
    }

    IndiRequest slewRate(int speed, int speeds) {
        std::string chosen;
        {
            // The lock must end with this block: sendSwitch() locks again through prepare(), and a
            // std::mutex cannot be locked twice by the same thread.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!up()) return {};
        }
        INDI::PropertySwitch property = getDevice(device_.c_str()).getSwitch("TELESCOPE_SLEW_RATE");
        if (!property.isValid() || property.size() == 0) return {};
        // The pad's speeds spread over the rates, slowest to fastest.
        const int rates = static_cast<int>(property.size());
        // With 4 speeds and 5 rates, speeds 0, 1, 2, 3 give the rates 0, 1, 3, 4 (1 * 4 / 3 = 1.33
        // rounds to 1, 2 * 4 / 3 = 2.67 to 3). Speeds out of range are clamped. With one speed or
        // none the last rate is taken, which also avoids a division by zero.
        const int index =
            speeds <= 1 ? rates - 1
                        : static_cast<int>(std::lround(double(std::clamp(speed, 0, speeds - 1)) *
                                                       (rates - 1) / (speeds - 1)));
        chosen = property[static_cast<std::size_t>(index)].getName();
        return sendSwitch("TELESCOPE_SLEW_RATE", chosen);
    }

    IndiAnswer answer(const IndiRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!request.sent()) return IndiAnswer::lost;
        const auto reports = reports_.find(request.vector);
        // With reportsBefore 4, a count still at 4 means nothing new was heard; from 5 on the
        // stored state is the answer.
        const bool answered = reports != reports_.end() && reports->second > request.reportsBefore;
        if (answered) {
            switch (states_[request.vector]) {
                case IPS_ALERT:
                    return IndiAnswer::refused;
                case IPS_BUSY:
                    return up() ? IndiAnswer::accepted : IndiAnswer::lost;
                // Idle and ok are treated alike here.
                default:
                    // For a slew this may be the position as it was.
                    if (!request.slew) return IndiAnswer::done;
                    break;
            }
        }
        return up() ? IndiAnswer::pending : IndiAnswer::lost;
    }

    // Unlike answer() this ignores the state, so await() can tell at its limit a telescope that
    // reported but did not start the slew from one that was silent.
    bool reportedSince(const IndiRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto reports = reports_.find(request.vector);
        return request.sent() && reports != reports_.end() &&
               reports->second > request.reportsBefore;
    }

    std::string messageSince(const IndiRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_ > request.messagesBefore ? message_ : std::string();
    }

    // May return early, or for news about something else, so callers must look at the answer
    // again. News that came just before the wait is not noticed, which costs at most the time
    // given.
    void waitForNews(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, most);
    }

  protected:
    bool cancelled() const override { return cancel_; }

    // Reports are counted because two in a row may carry the same state, and the state alone would
    // not show that a new one came. Only differences between counts matter, so reports from before
    // device_ was chosen can be left out.
    void afterProperty(const std::string& device, INDI::Property property) override {
        if (device != device_) return;
        const std::string name = property.getName();
        ++reports_[name];
        states_[name] = property.getState();
    }

    void newMessage(INDI::BaseDevice device, int messageID) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device.getDeviceName() != device_) return;
        std::string text = device.messageQueue(messageID);
        // "2027-01-02T06:10:56: [ERROR] Slew is not possible." -> the words.
        const std::size_t stamp = text.find(": ");
        // In the example ": " is found at 19, just behind the time, and 21 characters go; the
        // colons within the time have no space after them. From 25 on, a ": " is taken as part of
        // the message itself.
        if (stamp != std::string::npos && stamp < 25) text.erase(0, stamp + 2);
        message_ = text;
        ++messages_;
        changed_.notify_all();
    }

  private:
    // Called with the lock held.
    bool up() {
        // Both links must hold: ours to the server, and the server's to the telescope.
        if (!serverUp_ || device_.empty()) return false;
        const auto at = devices_.find(device_);
        return at != devices_.end() && at->second.connected;
    }

    // Both counts are taken under one lock, so they belong to the same moment. A vector never
    // reported before gets the count 0, which still makes the request count as sent.
    IndiRequest prepare(const char* vector) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!up()) return {};
        return {.vector = vector, .reportsBefore = reports_[vector], .messagesBefore = messages_};
    }

    std::atomic<bool> cancel_{false};
    // Empty until open() has found a telescope.
    std::string device_;
    // Reports per vector of device_; they only grow while the client lives, so a request's count
    // stays comparable.
    std::map<std::string, int> reports_;
    std::map<std::string, IPState> states_;
    std::string message_;
    int messages_ = 0;
};

IndiTelescope::IndiTelescope() : client_(std::make_unique<Client>()) {}

// Defined here because unique_ptr needs the complete Client type to destroy it.
IndiTelescope::~IndiTelescope() {
    close();
}

bool IndiTelescope::open(const std::string& server, const std::string& device,
                         std::chrono::milliseconds limit) {
    return client_->open(server, device, limit);
}

void IndiTelescope::cancel() {
    client_->cancel();
}

void IndiTelescope::close() {
    client_->close();
}

bool IndiTelescope::connected() const {
    return client_->connected();
}

std::string IndiTelescope::deviceName() const {
    return client_->device();
}

bool IndiTelescope::offers(const std::string& vector) const {
    return client_->offers(vector);
}

IndiRequest IndiTelescope::gotoEquatorial(double raHours, double decDegrees) {
    // Slew, then keep tracking the target.
    if (client_->offers("ON_COORD_SET")) client_->sendSwitch("ON_COORD_SET", "TRACK");
    // Sent after the switch, since ON_COORD_SET decides what the driver does with the coordinates
    // it gets next. The switch's own answer is not waited for.
    IndiRequest request =
        client_->sendNumbers("EQUATORIAL_EOD_COORD", {{"RA", raHours}, {"DEC", decDegrees}});
    request.slew = true;
    return request;
}

IndiRequest IndiTelescope::gotoHorizontal(double altitudeDegrees, double azimuthDegrees) {
    // Checked first, so that a telescope without this vector does not have its ON_COORD_SET
    // changed for nothing.
    if (!client_->offers("HORIZONTAL_COORD")) return {};
    if (client_->offers("ON_COORD_SET")) client_->sendSwitch("ON_COORD_SET", "TRACK");
    IndiRequest request = client_->sendNumbers("HORIZONTAL_COORD",
                                               {{"ALT", altitudeDegrees}, {"AZ", azimuthDegrees}});
    request.slew = true;
    return request;
}

// North for 300 ms sends TIMED_GUIDE_N 300 and TIMED_GUIDE_S 0, so the vector does not ask for
// both directions at once. A negative time becomes 0.
IndiRequest IndiTelescope::guidePulse(Compass direction, int ms) {
    const AxisNames names = namesOf(direction);
    return client_->sendNumbers(names.guideVector, {{names.guideElement, double(std::max(0, ms))},
                                                    {names.otherGuideElement, 0.0}});
}

// Off clears the whole axis, so motion(north, false) also ends a move to the south.
IndiRequest IndiTelescope::motion(Compass direction, bool on) {
    const AxisNames names = namesOf(direction);
    return client_->sendSwitch(names.motionVector, on ? names.motionElement : "");
}

IndiRequest IndiTelescope::slewRate(int speed, int speeds) {
    return client_->slewRate(speed, speeds);
}

IndiAnswer IndiTelescope::answer(const IndiRequest& request) const {
    return client_->answer(request);
}

bool IndiTelescope::reportedSince(const IndiRequest& request) const {
    return client_->reportedSince(request);
}

std::string IndiTelescope::messageSince(const IndiRequest& request) const {
    return client_->messageSince(request);
}

void IndiTelescope::waitForNews(std::chrono::milliseconds most) const {
    client_->waitForNews(most);
}

namespace {

class TelescopeLister : public indi::WatchingClient {
  public:
    // True with an empty list means that the server was reached but showed no telescope within the
    // 3 s.
    bool list(const std::string& server, std::vector<std::string>& names) {
        ignoreBrokenPipes();
        if (!connectTo(indi::parseServer(server))) return false;
        names = devicesWith(INDI::BaseDevice::TELESCOPE_INTERFACE, 3s);
        disconnectServer();
        return true;
    }
};

}  // namespace

bool listIndiTelescopes(const std::string& server, std::vector<std::string>& names) {
    names.clear();
    TelescopeLister lister;
    return lister.list(server, names);
}

}  // namespace nj::guiding
