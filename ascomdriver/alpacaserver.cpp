/*
 * Serves the camera over HTTP. The constructor sets the limits and registers the routes, start()
 * binds the port and runs the listener on a thread, and stop() ends both. Device and management
 * requests go through one shared lambda that checks the client's numbers, calls the member and
 * wraps its answer in JSON or the binary image form; the setup page bypasses that envelope.
 * Handlers run on the pool's threads, so requests can reach the camera at the same time, and the
 * transaction counter is atomic.
 */
#include "ascomdriver/alpacaserver.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>

#include "ascomdriver/alpacaimage.h"

namespace nj::ascom {

namespace {

using nlohmann::json;

// A client's ClientID or ClientTransactionID: absent is 0; present, it must
// be a whole number that fits 32 bits.
std::optional<std::uint32_t> parseId(const std::optional<std::string>& text) {
    // An optional holding 0, which the caller must tell apart from the empty one that means a
    // malformed number.
    if (!text) return 0;
    std::uint32_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The whole text must be used up: "12a" stops before the end, "-1" has no digits to start
    // with, and 4294967296 is out of range for 32 bits.
    if (ec != std::errc{} || ptr != end || text->empty()) return std::nullopt;
    return value;
}

// httplib gathers query parameters and form body fields in the same list, so put decides just how
// names are matched.
AlpacaParams paramsOf(const httplib::Request& request, bool put) {
    AlpacaParams params;
    params.caseSensitive = put;
    for (const auto& [name, value] : request.params) params.items.emplace_back(name, value);
    return params;
}

void sendBadRequest(httplib::Response& response, const std::string& text) {
    response.status = 400;
    response.set_content(text, "text/plain");
}

constexpr const char* setupPage =
    "<!DOCTYPE html><html><head><title>Nightjar camera</title></head><body>"
    "<h1>Nightjar camera</h1><p>This Alpaca camera relays to the running Nightjar program. "
    "Its settings are made in Nightjar (Capture &gt; Setup).</p>"
    "<form method=\"post\" action=\"/setup/v1/camera/0/setup\">"
    "<button type=\"submit\">Open the capture setup in Nightjar</button></form>"
    "%s</body></html>";

// The %s in the page is a plain marker replaced by hand, not a printf format, so other percent
// signs in the page would do no harm. The page must keep the marker.
std::string setupPageWith(const std::string& note) {
    const std::string page = setupPage;
    const std::size_t at = page.find("%s");
    return page.substr(0, at) + note + page.substr(at + 2);
}

}  // namespace

// The camera is held by reference and must outlive the server.
AlpacaServer::AlpacaServer(AlpacaCamera& camera)
    : camera_(camera), http_(std::make_unique<httplib::Server>()) {
    http_->set_payload_max_length(maxRequestBodyBytes);
    // A client that keeps its connection open without asking anything holds
    // one of the server's threads: keep such connections short, and have
    // threads enough that a few idle clients never make the others wait.
    http_->set_keep_alive_timeout(keepAliveSeconds);
    http_->set_read_timeout(readTimeoutSeconds, 0);
    http_->set_write_timeout(readTimeoutSeconds, 0);
    // httplib takes ownership of the pool that this returns.
    http_->new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    addRoutes();
}

AlpacaServer::~AlpacaServer() {
    stop();
}

void AlpacaServer::addRoutes() {
    // One answer in Alpaca's envelope, or its binary image form.
    auto answer = [this](const httplib::Request& request, httplib::Response& response, bool put,
                         const std::function<AlpacaAnswer(const AlpacaParams&)>& member) {
        AlpacaParams params = paramsOf(request, put);
        const auto clientId = parseId(params.find("ClientID"));
        const auto clientTransaction = parseId(params.find("ClientTransactionID"));
        // Checked before the member runs, so a request with a malformed number has no effect on
        // the camera.
        if (!clientId || !clientTransaction) {
            sendBadRequest(response,
                           "ClientID and ClientTransactionID must be numbers from 0 to 4294967295");
            return;
        }
        params.clientId = *clientId;
        const AlpacaAnswer a = member(params);
        // A refused request gets plain text and uses up no transaction number. A member that fails
        // with an Alpaca error still has status 200 and goes on to the JSON below.
        if (a.httpStatus != 200) {
            sendBadRequest(response, a.badRequestText);
            return;
        }
        // The first answer gets number 1. The atomic increment gives requests served at the same
        // time different numbers.
        const std::uint32_t serverTransaction = ++serverTransaction_;
        // The binary form needs both an image and a client that asks for it. A failed image
        // request has no image, so its error goes out as JSON.
        if (a.image && request.get_header_value("Accept").find("application/imagebytes") !=
                           std::string::npos) {
            const std::vector<std::uint8_t> bytes =
                imageBytesOf(*a.image, *clientTransaction, serverTransaction);
            response.set_content(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                 "application/imagebytes");
            return;
        }
        json body = a.image ? imageJson(*a.image) : json::object();
        // An image has already put its pixels under Value; a null value leaves them there and, for
        // other answers, leaves the field out.
        if (!a.value.is_null()) body["Value"] = a.value;
        body["ClientTransactionID"] = *clientTransaction;
        body["ServerTransactionID"] = serverTransaction;
        body["ErrorNumber"] = a.errorNumber;
        body["ErrorMessage"] = a.errorMessage;
        response.set_content(body.dump(), "application/json");
    };

    // Device type and member in lower case only, as Alpaca has its paths.
    const std::string devicePath = R"(/api/v1/([a-z]+)/(\d+)/([a-z]+))";
    // Builds the handler for GET or PUT. It holds its own copy of answer, because the handlers
    // live on after addRoutes() has returned.
    auto device = [this, answer](bool put) {
        return [this, answer, put](const httplib::Request& request, httplib::Response& response) {
            const std::string type = request.matches[1];
            const std::string member = request.matches[3];
            // The device number is compared as text, so 00 is refused although the path pattern
            // lets it through.
            if (type != "camera" || request.matches[2] != "0") {
                sendBadRequest(response,
                               "No such device: " + type + " " + std::string(request.matches[2]));
                return;
            }
            // Capturing by reference is fine here because answer calls the function before it
            // returns and does not keep it.
            answer(request, response, put, [&](const AlpacaParams& params) {
                return put ? camera_.put(member, params) : camera_.get(member, params);
            });
        };
    };
    http_->Get(devicePath, device(false));
    http_->Put(devicePath, device(true));

    // Fixed answers that still go through the envelope, so they carry transaction numbers too.
    // Each handler keeps its own copy of value.
    auto management = [answer](json value) {
        return [answer, value](const httplib::Request& request, httplib::Response& response) {
            answer(request, response, false,
                   [&](const AlpacaParams&) { return AlpacaAnswer::of(value); });
        };
    };
    http_->Get("/management/apiversions", management(json::array({1})));
    http_->Get("/management/v1/description", management({{"ServerName", "Nightjar"},
                                                         {"Manufacturer", "Tarnhill"},
                                                         {"ManufacturerVersion", "1.0"},
                                                         {"Location", "localhost"}}));
    http_->Get("/management/v1/configureddevices",
               management(json::array({{{"DeviceName", "Nightjar Camera"},
                                        {"DeviceType", "Camera"},
                                        {"DeviceNumber", 0},
                                        {"UniqueID", "4c1f0e62-2b7d-4f35-9d0c-6e1a8f3b9a27"}}})));
    auto setup = [](const httplib::Request&, httplib::Response& response) {
        response.set_content(setupPageWith(""), "text/html");
    };
    http_->Get("/setup", setup);
    http_->Get("/setup/v1/camera/0/setup", setup);
    // The page's button: nightjar opens its capture setup.
    http_->Post(
        "/setup/v1/camera/0/setup", [this](const httplib::Request&, httplib::Response& response) {
            const AlpacaAnswer a = camera_.openSetupDialog();
            response.set_content(setupPageWith(a.errorNumber == alpacaOk
                                                   ? "<p>The capture setup is open in Nightjar.</p>"
                                                   : "<p>" + a.errorMessage + "</p>"),
                                 "text/html");
        });

    // httplib calls this for error statuses. An unmatched path becomes a 400 with a text; other
    // errors, among them the 400s set above, stay as they are.
    http_->set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 404) sendBadRequest(response, "Unknown address " + request.path);
    });
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            sendBadRequest(response, "The request could not be handled");
        });
}

// Binding happens on the caller's thread, so a port in use is reported here and not lost in the
// listener. A failed bind leaves port_ at or below 0.
bool AlpacaServer::start(const std::string& address, int port, std::string& error) {
    if (port == 0) {
        port_ = http_->bind_to_any_port(address);
    } else {
        port_ = http_->bind_to_port(address, port) ? port : -1;
    }
    if (port_ <= 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    // listen_after_bind() blocks until the server is stopped, hence the thread.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    return true;
}

void AlpacaServer::stop() {
    if (!thread_.joinable()) return;
    // This makes listen_after_bind() return; joining first would wait forever.
    http_->stop();
    thread_.join();
}

}  // namespace nj::ascom
