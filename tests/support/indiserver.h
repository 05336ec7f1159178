#pragma once
// An INDI server with the CCD simulator (and others asked for) on a free
// loopback port, for the cooled-camera and mount tests; stopped (and waited
// for) when the object goes, and by the system when the test program ends
// in any other way.
#include <string>
#include <vector>

#include <sys/types.h>

namespace nj::test {

class IndiServer {
  public:
    // Starts the server with these drivers and waits up to 15 s for it to
    // take connections.
    explicit IndiServer(std::vector<std::string> drivers = {"indi_simulator_ccd"});
    ~IndiServer() { stop(); }
    IndiServer(const IndiServer&) = delete;
    IndiServer& operator=(const IndiServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:port", as the program's INDI settings take it.
    std::string address() const;
    // Runs indi_setprop against this server ("CCD Simulator.PROP.ELEM=value").
    bool setProperty(const std::string& assignment) const;
    // Runs indi_getprop for one value ("CCD Simulator.CCD_EXPOSURE._STATE");
    // empty when the server has none.
    std::string property(const std::string& name) const;
    void stop();
    // Starts the server again after stop(), on the same port (a client set
    // to this address finds it back); false when it did not come up.
    bool restart();
    // Holds the server still (SIGSTOP) as a server that no longer answers,
    // and lets it go on.
    void pause();
    void resume();

  private:
    void start(int port);

    std::vector<std::string> drivers_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace nj::test
