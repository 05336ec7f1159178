#pragma once
// An INDI server with the CCD simulator on a free loopback port, for the
// cooled-camera tests; stopped (and waited for) when the object goes.
#include <string>

#include <sys/types.h>

namespace nj::test {

class IndiServer {
  public:
    // Starts the server and waits up to 15 s for it to take connections.
    IndiServer();
    ~IndiServer() { stop(); }
    IndiServer(const IndiServer&) = delete;
    IndiServer& operator=(const IndiServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:port", as the camera library takes it.
    std::string address() const;
    // Points the camera library at this server and its simulator.
    void useForCameraLibrary() const;
    // Runs indi_setprop against this server ("CCD Simulator.PROP.ELEM=value").
    bool setProperty(const std::string& assignment) const;
    // Runs indi_getprop for one value ("CCD Simulator.CCD_EXPOSURE._STATE");
    // empty when the server has none.
    std::string property(const std::string& name) const;
    void stop();

  private:
    void start();

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace nj::test
