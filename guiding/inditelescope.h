#pragma once
// A telescope of an INDI server as the mount: its coordinates, timed guide
// pulses and motion switches. The client reads the server on a thread of
// its own; opening waits for the server and the telescope and belongs off
// the window thread, everything else only sends or looks at what the
// telescope said last and never waits.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guiding/commandsets.h"

namespace nj::guiding {

// What became of one request to the telescope.
enum class IndiAnswer {
    pending,   // nothing heard yet
    accepted,  // the telescope took it (busy with it, or done)
    done,      // finished (a pulse ended, a slew arrived)
    refused,   // the telescope said it cannot (alert), with its message
    lost,      // the server went away, or the telescope is not connected
};

// One request: the vector it went to and how often the telescope had
// reported that vector before, so that only later reports answer it.
struct IndiRequest {
    std::string vector;
    int reportsBefore = -1;  // -1: nothing was sent
    int messagesBefore = 0;  // the telescope's messages before it
    // A goto: only a report that the slew began (busy) or failed answers
    // it; the telescope reports its coordinates all the time.
    bool slew = false;
    bool sent() const { return reportsBefore >= 0; }
};

class IndiTelescope {
  public:
    IndiTelescope();
    ~IndiTelescope();
    IndiTelescope(const IndiTelescope&) = delete;
    IndiTelescope& operator=(const IndiTelescope&) = delete;

    // Connects to the server ("host:port", empty: localhost:7624) and to the
    // telescope named, or with no name the one telescope the server has (the
    // first when it has several). Blocks up to the limit; false when the
    // server or the telescope did not answer, or cancel() was called.
    bool open(const std::string& server, const std::string& device,
              std::chrono::milliseconds limit);
    // Makes an open() that is waiting give up.
    void cancel();
    void close();

    bool connected() const;
    std::string deviceName() const;
    // Whether the telescope offers a vector ("HORIZONTAL_COORD").
    bool offers(const std::string& vector) const;

    // Slew (and track) to the coordinates: EQUATORIAL_EOD_COORD RA in hours,
    // DEC in degrees; HORIZONTAL_COORD ALT and AZ in degrees.
    IndiRequest gotoEquatorial(double raHours, double decDegrees);
    IndiRequest gotoHorizontal(double altitudeDegrees, double azimuthDegrees);
    // A guide pulse of ms milliseconds through TELESCOPE_TIMED_GUIDE_NS/WE.
    IndiRequest guidePulse(Compass direction, int ms);
    // TELESCOPE_MOTION_NS/WE: the direction's switch on, or the axis off.
    IndiRequest motion(Compass direction, bool on);
    // TELESCOPE_SLEW_RATE: speed 0 (slowest) .. speeds - 1 (fastest) spread
    // over the rates the telescope offers; not sent when it offers none.
    IndiRequest slewRate(int speed, int speeds);

    IndiAnswer answer(const IndiRequest& request) const;
    // Whether the vector was reported at all since the request.
    bool reportedSince(const IndiRequest& request) const;
    // The telescope's last message since the request (what it said about a
    // refusal); empty when it said nothing.
    std::string messageSince(const IndiRequest& request) const;
    // Waits up to the time for any news from the server.
    void waitForNews(std::chrono::milliseconds most) const;

  private:
    class Client;
    std::unique_ptr<Client> client_;
};

// Asks a server which telescopes it has (blocks up to a few seconds, off
// the window thread); false when the server did not answer.
bool listIndiTelescopes(const std::string& server, std::vector<std::string>& names);

}  // namespace nj::guiding
