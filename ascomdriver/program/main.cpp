// nightjar-ascom: the Nightjar camera as an ASCOM Alpaca device.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/settings/settingsfile.h"
#include "ascomdriver/alpacadiscovery.h"
#include "ascomdriver/alpacaserver.h"
#include "ascomdriver/bridgelink.h"

namespace {

// The driver's own settings section.
constexpr const char* driverKeyPath = "SOFTWARE\\Tarnhill\\NightjarAscom\\1.0";

// The defaults, which the settings file and then the command line may replace. The bind address
// admits only this machine.
struct Options {
    std::string bind = "127.0.0.1";
    int port = nj::ascom::defaultAlpacaPort;
    int discoveryPort = nj::ascom::alpacaDiscoveryPort;
    int bridgeTimeoutMs = 3000;
};

// A missing section, a missing key or a value of another type leaves the option as it was.
void readSettings(Options& options) {
    using namespace nj::app::settings;
    const SettingsFileRead read = readSettingsFile(settingsFilePath());
    const SettingsSection* section = read.contents.section(driverKeyPath);
    if (!section) return;
    if (const Value* port = section->find("Port");
        port && std::holds_alternative<std::int32_t>(*port))
        options.port = std::get<std::int32_t>(*port);
    if (const Value* bind = section->find("Bind");
        bind && std::holds_alternative<std::string>(*bind))
        options.bind = std::get<std::string>(*bind);
}

// The whole text must be a number: "80" passes, "80a" stops at the a and fails, and so does an
// empty text. A number too big for long is clamped by strtol and then fails the range check. On
// failure out is left alone.
bool parseNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

const char* usage =
    "usage: nightjar-ascom [--port N] [--bind ADDRESS] [--discovery-port N]\n"
    "                      [--bridge-timeout-ms N]\n"
    "Serves the Nightjar camera as an ASCOM Alpaca device (camera 0). It binds to\n"
    "127.0.0.1:11111 unless told otherwise here or in the settings section\n"
    "[SOFTWARE\\Tarnhill\\NightjarAscom\\1.0] (Port, Bind). Port 0 picks a free port.\n";

// Written from a signal handler, so it must be of a type that can be set there in one step.
volatile std::sig_atomic_t stopRequested = 0;

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Read before the arguments, so that the command line wins.
    readSettings(options);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Guards each ++i below. An option that lacks its value falls through to the error branch,
        // as does one whose number is refused; arg still holds the option's name for the message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--bind" && hasValue) {
            options.bind = argv[++i];
        } else if (arg == "--port" && hasValue && parseNumber(argv[++i], 0, 65535, options.port)) {
        } else if (arg == "--discovery-port" && hasValue &&
                   parseNumber(argv[++i], 0, 65535, options.discoveryPort)) {
        } else if (arg == "--bridge-timeout-ms" && hasValue &&
                   parseNumber(argv[++i], 1, 600000, options.bridgeTimeoutMs)) {
        } else {
            std::fprintf(stderr, "nightjar-ascom: bad option %s\n%s", arg.c_str(), usage);
            return 2;
        }
    }

    // Each object refers to the one before, so this order matters. At the end of main they go in
    // reverse: discovery and server stop their threads before camera and link disappear. The link
    // connects on its first transaction, so nightjar need not be running yet.
    nj::ascom::SocketBridgeLink link(nj::remote::bridgeSocketPath(), options.bridgeTimeoutMs);
    nj::ascom::AlpacaCamera camera(link);
    nj::ascom::AlpacaServer server(camera);
    std::string error;
    if (!server.start(options.bind, options.port, error)) {
        std::fprintf(stderr, "nightjar-ascom: %s\n", error.c_str());
        return 1;
    }
    if (options.bind != "127.0.0.1" && options.bind != "localhost")
        std::printf("nightjar-ascom: serving %s, reachable from other machines as chosen\n",
                    options.bind.c_str());
    // Takes the port really bound, so that with --port 0 the announced number is the right one.
    // Failing to start discovery is only reported, as clients can still be given the address by
    // hand.
    nj::ascom::AlpacaDiscovery discovery(server.port());
    if (!discovery.start(options.bind == "localhost" ? "127.0.0.1" : options.bind,
                         options.discoveryPort, error))
        std::fprintf(stderr, "nightjar-ascom: no discovery: %s\n", error.c_str());
    std::printf(
        "nightjar-ascom: Alpaca camera on http://%s:%d/api/v1/camera/0/ (discovery port %d)\n",
        options.bind.c_str(), server.port(), discovery.port());
    // Output to a pipe or file is buffered, and the program now waits, so the line would otherwise
    // not appear until it ends.
    std::fflush(stdout);

    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    // A client that closes its connection early must not end the process; the write then fails
    // with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    while (!stopRequested) ::pause();
    return 0;
}
