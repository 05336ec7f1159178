/*
 * Answers Alpaca camera reads and writes, either from fixed tables or by code-and-argument
 * transactions over link_. get and put first deal with what needs no connection, then require the
 * calling client to be in clients_, and only then give refusals, constants or live values. Live
 * values pass through request and its helpers, which turn a missing reply into notConnected and a
 * reply without a value into invalidOperation. connect is what changes clients_, under
 * clientsMutex_, and the set decides when the camera itself is released.
 */
#include "ascomdriver/alpacacamera.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>

#include "ascomdriver/alpacaimage.h"

namespace nj::ascom {

namespace {

using remote::ReplyKind;

constexpr const char* binningText = "Binning is not supported.";
constexpr const char* temperatureText = "Temperature control is not supported.";
constexpr const char* intrinsicText = "You cannot set the intrinsic properties.";
constexpr const char* cameraSizeText = "You cannot set the camera size.";
constexpr const char* imageArrayText = "You cannot set the image array.";
constexpr const char* noExposureText = "No exposure has been made yet.";

std::string lower(std::string text) {
    // std::tolower is defined only for unsigned char values and EOF, so the lambda takes an
    // unsigned char; a plain char above 127 could arrive as a negative number.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Members the interface has that this camera answers "not implemented".
const std::set<std::string>& unimplementedMembers() {
    // knows() counts these names as known, so a connected client gets notImplemented for them
    // instead of the bad request an unknown name gets. Reads and writes are answered alike.
    static const std::set<std::string> names{
        "commandblind", "commandbool", "commandstring",  "bayeroffsetx",
        "bayeroffsety", "fastreadout", "gain",           "gainmax",
        "gainmin",      "gains",       "ispulseguiding", "offset",
        "offsetmax",    "offsetmin",   "offsets",        "subexposureduration"};
    return names;
}

// Read-only members with the text a write gets.
const std::map<std::string, std::string>& writeRefusals() {
    // The table also tells knows() which names exist. camerastate, for example, stands in no other
    // table, so dropping it here would turn its reads into "Unknown member". Names that are also
    // in commonMembers are refused without a connection, the others only after the connection
    // check.
    static const std::map<std::string, std::string> texts{
        {"maxbinx", binningText},
        {"maxbiny", binningText},
        {"camerastate", "You cannot set the camera state."},
        {"cameraxsize", cameraSizeText},
        {"cameraysize", cameraSizeText},
        {"canabortexposure", intrinsicText},
        {"canasymmetricbin", intrinsicText},
        {"canfastreadout", intrinsicText},
        {"cangetcoolerpower", intrinsicText},
        {"canpulseguide", intrinsicText},
        {"cansetccdtemperature", intrinsicText},
        {"canstopexposure", intrinsicText},
        {"electronsperadu", intrinsicText},
        {"exposureresolution", intrinsicText},
        {"fullwellcapacity", intrinsicText},
        {"hasshutter", intrinsicText},
        {"maxadu", intrinsicText},
        {"pixelsizex", intrinsicText},
        {"pixelsizey", intrinsicText},
        {"exposuremin", intrinsicText},
        {"exposuremax", intrinsicText},
        {"readoutmodes", intrinsicText},
        {"sensorname", intrinsicText},
        {"sensortype", intrinsicText},
        {"description", intrinsicText},
        {"ccdtemperature", temperatureText},
        {"cooleron", temperatureText},
        {"coolerpower", temperatureText},
        {"heatsinktemperature", temperatureText},
        {"setccdtemperature", temperatureText},
        {"imagearray", imageArrayText},
        {"imagearrayvariant", imageArrayText},
        {"imageready", "You cannot make the image ready."},
        {"lastexposureduration", "You cannot set the last exposure time."},
        {"lastexposurestarttime", "You cannot set the last exposure start time."},
        {"percentcompleted", intrinsicText},
        {"devicestate", intrinsicText},
        {"connecting", intrinsicText},
        {"driverinfo", intrinsicText},
        {"driverversion", intrinsicText},
        {"interfaceversion", intrinsicText},
        {"name", intrinsicText},
        {"supportedactions", intrinsicText}};
    return texts;
}

// Constant answers to reads.
const std::map<std::string, nlohmann::json>& constants() {
    // get serves these after the connection check and after readRefusals, so a name in both tables
    // would be refused. The table also makes binx, biny, startx, starty and readoutmode known to
    // put, where putWhole compares a written value with the only one possible.
    static const std::map<std::string, nlohmann::json> values{
        {"binx", 1},
        {"biny", 1},
        {"maxbinx", 1},
        {"maxbiny", 1},
        {"startx", 0},
        {"starty", 0},
        {"canabortexposure", true},
        {"canasymmetricbin", false},
        {"canfastreadout", false},
        {"cangetcoolerpower", false},
        {"canpulseguide", false},
        {"cansetccdtemperature", false},
        {"canstopexposure", true},
        {"cooleron", false},
        {"electronsperadu", electronsPerAdu},
        {"fullwellcapacity", fullWellCapacity},
        {"exposureresolution", 0.001},
        {"hasshutter", false},
        {"readoutmode", 0},
        {"readoutmodes", nlohmann::json::array({"Default"})},
        {"sensorname", ""},
        {"exposuremin", 0.0},
        {"exposuremax", exposureMaxSeconds}};
    return values;
}

// Members that answer without a connection.
const std::map<std::string, nlohmann::json>& commonMembers() {
    // get looks here before anything else, so even a client that never connected can read these.
    // connecting can be a constant false because connect finishes its transactions before it
    // answers.
    static const std::map<std::string, nlohmann::json> values{
        {"description", "Nightjar Camera Controller"},
        {"driverinfo", "Nightjar Ascom driver version 1.0"},
        {"driverversion", "1.0"},
        {"interfaceversion", 4},
        {"name", "Nightjar"},
        {"connecting", false},
        {"supportedactions", nlohmann::json::array({"ColorMode", "SetupDialog", "SetupScript"})}};
    return values;
}

// Reads that only say why they are not offered.
const std::map<std::string, std::string>& readRefusals() {
    // These four names must stay in writeRefusals as well, because knows() does not search this
    // table and get would reject them as unknown before reaching it.
    static const std::map<std::string, std::string> texts{{"ccdtemperature", temperatureText},
                                                          {"coolerpower", temperatureText},
                                                          {"heatsinktemperature", temperatureText},
                                                          {"setccdtemperature", temperatureText}};
    return texts;
}

// Alpaca booleans are the words True and False in any case.
std::optional<bool> parseBool(const std::string& text) {
    // Anything but the two words, such as "1" or an empty text, gives nullopt; callers turn that
    // into a bad request.
    const std::string word = lower(text);
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

std::optional<double> parseDouble(const std::string& text) {
    try {
        std::size_t used = 0;
        // stod throws on a text without a number and on one out of range; the catch below makes
        // both nullopt.
        const double v = std::stod(text, &used);
        // stod stops at the first character it cannot use, so "1.5s" is caught by the length test.
        // It also reads "inf" and "nan", which the finite test drops.
        if (used != text.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> parseInteger(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(text, &used);
        // "1.0" is rejected here, since stoll stops at the point with one character used. Values
        // beyond 64 bits throw and end as nullopt too.
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Seconds and milliseconds come from the same reading of the clock, so they belong together.
    // The remainder keeps the part below a second: 1700000000123 gives 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    // tm counts years from 1900 and months from 0, so 124 and 0 are printed as 2024-01. The text
    // is UTC but carries no zone suffix.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

AlpacaAnswer notImplementedAnswer(const std::string& member) {
    return AlpacaAnswer::error(notImplemented, member + " is not implemented.");
}

}  // namespace

std::optional<std::string> AlpacaParams::find(const std::string& name) const {
    // The first matching item wins. An item with an empty value is still found, which differs from
    // nullopt; action relies on this to tell empty Parameters from missing ones.
    for (const auto& [key, value] : items) {
        if (caseSensitive ? key == name : lower(key) == lower(name)) return value;
    }
    return std::nullopt;
}

namespace {

// These names are for PUT only: get answers them with a bad request, even before it looks at the
// connection.
const std::set<std::string>& methods() {
    static const std::set<std::string> names{"connect",    "disconnect",    "abortexposure",
                                             "pulseguide", "startexposure", "stopexposure",
                                             "action"};
    return names;
}

}  // namespace

// The comparison is exact and the tables are in lower case, so the name must arrive in lower case.
// numx and numy are listed here because they are live sizes that can be written, and so stand in
// neither the constants nor the refusals. A new member must enter one of these sets before get or
// put will handle it.
bool AlpacaCamera::knows(const std::string& member) {
    static const std::set<std::string> others{"connected", "numx", "numy"};
    return unimplementedMembers().count(member) || writeRefusals().count(member) ||
           constants().count(member) || commonMembers().count(member) || methods().count(member) ||
           others.count(member);
}

std::size_t AlpacaCamera::connectedClients() const {
    std::lock_guard lock(clientsMutex_);
    return clients_.size();
}

bool AlpacaCamera::clientConnected(std::uint32_t client) const {
    // The lock ends with the return, so the answer is a snapshot: another request may add or
    // remove the client right after.
    std::lock_guard lock(clientsMutex_);
    return clients_.count(client) != 0;
}

// Success means only that a reply came; its kind and value are not looked at. Callers that need
// the outcome must ask for it separately, as connect does, or use request, as startExposure does.
AlpacaAnswer AlpacaCamera::send(std::int32_t code, std::int32_t argument) {
    const auto reply = link_.transact(code, argument);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    return AlpacaAnswer::done();
}

AlpacaAnswer AlpacaCamera::request(std::int32_t code, std::int32_t argument, double scale) {
    const auto reply = link_.transact(code, argument);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    // Nightjar heard the request but has no value for it (a camera type
    // without a known pixel size).
    if (reply->kind != ReplyKind::value)
        return AlpacaAnswer::error(invalidOperation, transactionFailedText);
    // Without scaling the reply's own number type is kept, while multiplying by a double makes the
    // JSON value a floating-point number: 5200 with 0.001 goes out as 5.2.
    if (scale == 1.0) return AlpacaAnswer::of(reply->value);
    return AlpacaAnswer::of(reply->value * scale);
}

AlpacaAnswer AlpacaCamera::requestFlag(std::int32_t code) {
    // Only exactly 1 is true; 0, 2 or -1 are all false. On an error the value stays null, so
    // callers must test errorNumber before they read a bool from it.
    AlpacaAnswer answer = request(code, 0, 1.0);
    if (answer.errorNumber == alpacaOk) answer.value = answer.value.get<int>() == 1;
    return answer;
}

// A value that exists only once an exposure has been made (or is under way).
AlpacaAnswer AlpacaCamera::exposureValue(std::int32_t code, const char* noneText) {
    // The reply's kind decides the answer: a number or a text is passed on as the Value, and any
    // other kind means there is nothing to report, which gives invalidOperation with noneText.
    const auto reply = link_.transact(code, 0);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    if (reply->kind == ReplyKind::value) {
        // The last exposure is scaled down by a thousand, so a reply of 2500 is answered as 2.5.
        // The other codes pass their number unchanged.
        if (code == remote::bridgeLastExposure) return AlpacaAnswer::of(reply->value * 0.001);
        return AlpacaAnswer::of(reply->value);
    }
    if (reply->kind == ReplyKind::text) return AlpacaAnswer::of(reply->text);
    return AlpacaAnswer::error(invalidOperation, noneText);
}

// State words are 16 bits wide on the COM side.
AlpacaAnswer AlpacaCamera::requestState(std::int32_t code) {
    AlpacaAnswer answer = request(code, 0, 1.0);
    // The mask drops the upper half and the cast gives the lower half its sign: 0x10002 becomes 2
    // and 0xFFFF becomes -1.
    if (answer.errorNumber == alpacaOk)
        answer.value = static_cast<std::int16_t>(answer.value.get<std::int32_t>() & 0xffff);
    return answer;
}

AlpacaAnswer AlpacaCamera::sensorType() {
    // This is the same flag the ColorMode action reads, so the reported sensor type follows the
    // colour mode and is not a fixed trait of the camera.
    AlpacaAnswer answer = requestFlag(remote::bridgeColourMode);
    // 0 monochrome, 1 colour (every pixel has all three planes).
    if (answer.errorNumber == alpacaOk) answer.value = answer.value.get<bool>() ? 1 : 0;
    return answer;
}

// The operational state in one call, as interface version 4 has it.
AlpacaAnswer AlpacaCamera::deviceState() {
    nlohmann::json items = nlohmann::json::array();
    // An item that fails is left out instead of failing the whole answer. PercentCompleted, for
    // instance, is missing when no exposure is under way, and so its empty error text is never
    // sent.
    const auto add = [&](const char* name, const AlpacaAnswer& a) {
        if (a.errorNumber == alpacaOk) items.push_back({{"Name", name}, {"Value", a.value}});
        return a.errorNumber;
    };
    // The first item also tests the link: without a reply the call ends here, before further
    // transactions are tried. Later failures only drop their own item.
    if (add("CameraState", requestState(remote::bridgeCameraState)) == notConnected)
        return AlpacaAnswer::error(notConnected, transactionFailedText);
    add("ImageReady", requestFlag(remote::bridgeImageReady));
    add("PercentCompleted", exposureValue(remote::bridgePercentCompleted, ""));
    items.push_back({{"Name", "TimeStamp"}, {"Value", utcNow()}});
    return AlpacaAnswer::of(std::move(items));
}

AlpacaAnswer AlpacaCamera::get(const std::string& member, const AlpacaParams& params) {
    using namespace remote;
    if (const auto common = commonMembers().find(member); common != commonMembers().end())
        return AlpacaAnswer::of(common->second);
    // This comes before the connection check so that a client that has not connected reads false
    // and not an error.
    if (member == "connected") return isConnected(params.clientId);
    if (!knows(member)) return AlpacaAnswer::badRequest("Unknown member " + member);
    if (methods().count(member))
        return AlpacaAnswer::badRequest(member + " is a method: call it with PUT");
    // Everything below needs this client's own entry in clients_; a connection made by another
    // client does not count.
    if (!clientConnected(params.clientId))
        return AlpacaAnswer::error(notConnected, notConnectedText);
    if (unimplementedMembers().count(member)) return notImplementedAnswer(member);
    if (const auto refusal = readRefusals().find(member); refusal != readRefusals().end())
        return AlpacaAnswer::error(notImplemented, refusal->second);
    if (const auto constant = constants().find(member); constant != constants().end())
        return AlpacaAnswer::of(constant->second);
    if (member == "camerastate") return requestState(bridgeCameraState);
    // The frame is always the whole sensor, so numx and cameraxsize share one request, as numy and
    // cameraysize do. putWhole compares writes with the same numbers.
    if (member == "cameraxsize" || member == "numx") return request(bridgeImageWidth, 0, 1.0);
    if (member == "cameraysize" || member == "numy") return request(bridgeImageHeight, 0, 1.0);
    // The bridge reports pixel sizes in thousandths of the unit answered here.
    if (member == "pixelsizex") return request(bridgePixelWidth, 0, 0.001);
    if (member == "pixelsizey") return request(bridgePixelHeight, 0, 0.001);
    if (member == "maxadu") return request(bridgeMaxAdu, 0, 1.0);
    if (member == "sensortype") return sensorType();
    if (member == "lastexposureduration") return exposureValue(bridgeLastExposure, noExposureText);
    if (member == "lastexposurestarttime")
        return exposureValue(bridgeLastExposureStart, noExposureText);
    if (member == "percentcompleted")
        return exposureValue(bridgePercentCompleted, "No exposure is under way.");
    if (member == "imageready") return requestFlag(bridgeImageReady);
    if (member == "devicestate") return deviceState();
    // The image members are the only known names that no branch above catches. A new member added
    // to the tables without its own branch would end here and be answered with an image.
    return lastImage();  // imagearray, imagearrayvariant
}

// Binning 1, the whole frame and the one readout mode are accepted as
// writes; anything else is a value this camera cannot take.
AlpacaAnswer AlpacaCamera::putWhole(const std::string& member, const AlpacaParams& params) {
    // The parameter is looked up in this spelling because find may be case-sensitive. at() throws
    // for a name not in the map, so the map must cover every member that put sends here.
    static const std::map<std::string, std::string> names{
        {"binx", "BinX"}, {"biny", "BinY"}, {"startx", "StartX"},          {"starty", "StartY"},
        {"numx", "NumX"}, {"numy", "NumY"}, {"readoutmode", "ReadoutMode"}};
    const std::string& name = names.at(member);
    const auto text = params.find(name);
    if (!text) return AlpacaAnswer::badRequest("Missing parameter " + name);
    const auto value = parseInteger(*text);
    if (!value) return AlpacaAnswer::badRequest(name + " is not a whole number: " + *text);
    // This is the one value accepted: 0 for startx, starty and readoutmode, 1 for binning, the
    // live size for numx and numy. With a sensor 1280 wide, NumX 1280 succeeds and 640 gives
    // invalidValue.
    std::int64_t whole = 0;
    if (member == "binx" || member == "biny") whole = 1;
    if (member == "numx" || member == "numy") {
        const AlpacaAnswer size = request(
            member == "numx" ? remote::bridgeImageWidth : remote::bridgeImageHeight, 0, 1.0);
        // Without a known size there is nothing to compare with, so the error of the size request
        // is the answer.
        if (size.errorNumber != alpacaOk) return size;
        whole = size.value.get<std::int64_t>();
    }
    // Nothing is stored or sent, since the camera already works with this value.
    if (*value == whole) return AlpacaAnswer::done();
    if (member == "binx" || member == "biny")
        return AlpacaAnswer::error(invalidValue, "Binning is not supported: only 1 is possible.");
    if (member == "readoutmode")
        return AlpacaAnswer::error(invalidValue, "The only readout mode is 0 (Default).");
    return AlpacaAnswer::error(invalidValue,
                               "Sub frames are not supported: the frame is the "
                               "whole sensor (StartX, StartY 0; NumX, NumY its size).");
}

AlpacaAnswer AlpacaCamera::put(const std::string& member, const AlpacaParams& params) {
    using namespace remote;
    // Connecting must come before the connection check below, or no client could ever get into
    // clients_.
    if (member == "connected") return setConnected(params);
    if (member == "connect" || member == "disconnect")
        return connect(params.clientId, member == "connect");
    if (!knows(member)) return AlpacaAnswer::badRequest("Unknown member " + member);
    // action makes its own connection check, after it has checked the parameters and the action
    // name.
    if (member == "action") return action(params);
    // Writes to the common members are refused without a connection, just as their reads are
    // answered without one. The other read-only members wait until after the connection check.
    if (const auto refusal = writeRefusals().find(member);
        commonMembers().count(member) && refusal != writeRefusals().end())
        return AlpacaAnswer::error(notImplemented, refusal->second);
    if (!clientConnected(params.clientId))
        return AlpacaAnswer::error(notConnected, notConnectedText);
    if (unimplementedMembers().count(member)) return notImplementedAnswer(member);
    if (member == "abortexposure") return send(bridgeAbort);
    if (member == "stopexposure") return send(bridgeStopExposure);
    if (member == "startexposure") return startExposure(params);
    if (member == "pulseguide")
        return AlpacaAnswer::error(notImplemented, "Pulse guiding is not supported.");
    // These have a value that may be written, so they go to putWhole and must stay out of
    // writeRefusals, which put searches for common members first and for the rest below.
    if (member == "binx" || member == "biny" || member == "startx" || member == "starty" ||
        member == "numx" || member == "numy" || member == "readoutmode")
        return putWhole(member, params);
    if (const auto refusal = writeRefusals().find(member); refusal != writeRefusals().end())
        return AlpacaAnswer::error(notImplemented, refusal->second);
    return AlpacaAnswer::badRequest(member + " cannot be written");
}

AlpacaAnswer AlpacaCamera::isConnected(std::uint32_t client) {
    // A client outside clients_ reads false without any transaction. For a registered one Nightjar
    // is asked, so it can still read false if the camera has been disconnected there.
    if (!clientConnected(client)) return AlpacaAnswer::of(false);
    return requestFlag(remote::bridgeCameraConnected);
}

// Nightjar's camera is connected for the first client and disconnected
// only when the last one leaves.
AlpacaAnswer AlpacaCamera::connect(std::uint32_t client, bool on) {
    std::unique_lock lock(clientsMutex_);
    if (!on) {
        // Nothing is sent for a client that was not registered or while others remain. With
        // clients 7 and 9, the leaving of 7 only shrinks the set; when 9 leaves, the set is empty
        // and the camera is disconnected.
        if (clients_.erase(client) == 0 || !clients_.empty()) return AlpacaAnswer::done();
        // The lock is given up before the transaction, so that other requests can check their
        // connection while this one waits for the link. The client is already out of the set, even
        // if the send then fails.
        lock.unlock();
        return send(remote::bridgeDisconnect);
    }
    lock.unlock();
    // Asking first means that no connect request is sent when the camera is already connected,
    // whether by an earlier client or in Nightjar itself.
    AlpacaAnswer connected = requestFlag(remote::bridgeCameraConnected);
    if (connected.errorNumber != alpacaOk) return connected;
    if (!connected.value.get<bool>()) {
        if (AlpacaAnswer sent = send(remote::bridgeConnect); sent.errorNumber != alpacaOk)
            return sent;
        // send only shows that Nightjar replied, so the flag is read again to learn whether the
        // camera really got connected.
        connected = requestFlag(remote::bridgeCameraConnected);
        if (connected.errorNumber != alpacaOk) return connected;
        if (!connected.value.get<bool>())
            return AlpacaAnswer::error(driverError,
                                       "Nightjar could not connect its camera (Camera menu).");
    }
    // The client is registered only once the camera has reported itself connected. Each failure
    // above returns before this, so a failed attempt leaves clients_ unchanged.
    lock.lock();
    clients_.insert(client);
    return AlpacaAnswer::done();
}

AlpacaAnswer AlpacaCamera::setConnected(const AlpacaParams& params) {
    const auto text = params.find("Connected");
    if (!text) return AlpacaAnswer::badRequest("Missing parameter Connected");
    const auto on = parseBool(*text);
    if (!on) return AlpacaAnswer::badRequest("Connected must be True or False, not " + *text);
    return connect(params.clientId, *on);
}

// The requests the member table has no property for.
AlpacaAnswer AlpacaCamera::action(const AlpacaParams& params) {
    const auto name = params.find("Action");
    const auto parameters = params.find("Parameters");
    // Parameters has to be present even where it is not used, as with SetupDialog; it may be
    // empty.
    if (!name || !parameters) return AlpacaAnswer::badRequest("Action needs Action and Parameters");
    const std::string action = lower(*name);
    // The name is checked before the connection, so an unknown action gets actionNotImplemented
    // even from a client that is not connected. The message repeats the name as the client spelled
    // it.
    if (action != "colormode" && action != "setupdialog" && action != "setupscript")
        return AlpacaAnswer::error(actionNotImplemented, "No action " + *name +
                                                             ": the actions are ColorMode, "
                                                             "SetupDialog and SetupScript.");
    if (!clientConnected(params.clientId))
        return AlpacaAnswer::error(notConnected, notConnectedText);
    // send leaves the value null, which stands for an answer without a Value. A successful action
    // is given a text Value instead, while errors pass through unchanged.
    const auto done = [](const AlpacaAnswer& a) {
        return a.errorNumber == alpacaOk ? AlpacaAnswer::of("") : a;
    };
    if (action == "setupdialog") return done(send(remote::bridgeSetupDialog));
    if (action == "setupscript") {
        const auto number = parseInteger(*parameters);
        // The range is tested while the number still has 64 bits, because the cast below would
        // otherwise change it: 3000000000 is refused here.
        if (!number || *number < INT32_MIN || *number > INT32_MAX)
            return AlpacaAnswer::error(invalidValue, "SetupScript takes a whole number.");
        return done(send(remote::bridgeReserved, static_cast<std::int32_t>(*number)));
    }
    // ColorMode: empty asks, 1 or 0 (True or False) switches.
    if (parameters->empty()) {
        // The mode is answered as the text "1" or "0", the same words that switch it, and not as a
        // JSON boolean.
        AlpacaAnswer mode = requestFlag(remote::bridgeColourMode);
        if (mode.errorNumber == alpacaOk) mode.value = mode.value.get<bool>() ? "1" : "0";
        return mode;
    }
    const std::string word = lower(*parameters);
    if (word == "1" || word == "true") return done(send(remote::bridgeColourOn));
    if (word == "0" || word == "false") return done(send(remote::bridgeColourOff));
    return AlpacaAnswer::error(invalidValue, "ColorMode takes 1 or 0, or nothing to ask.");
}

AlpacaAnswer AlpacaCamera::startExposure(const AlpacaParams& params) {
    const auto durationText = params.find("Duration");
    const auto lightText = params.find("Light");
    if (!durationText || !lightText)
        return AlpacaAnswer::badRequest("StartExposure needs Duration and Light");
    const auto duration = parseDouble(*durationText);
    const auto light = parseBool(*lightText);
    // Text that cannot be read is a bad request with HTTP status 400, while a readable number out
    // of range is an invalidValue error in a normal answer. So "abc" and -0.5 are reported
    // differently.
    if (!duration) return AlpacaAnswer::badRequest("Duration is not a number: " + *durationText);
    if (!light) return AlpacaAnswer::badRequest("Light must be True or False, not " + *lightText);
    // Both ends are allowed, so a duration of 0 is passed on.
    if (*duration < 0 || *duration > exposureMaxSeconds)
        return AlpacaAnswer::error(invalidValue, "Duration must be between 0 and 999 seconds.");
    // Seconds become whole milliseconds with the rest cut off: 1.2345 gives 1234, and anything
    // under 0.001 gives 0. The range check has to come first, as it bounds the number that is cast
    // to 32 bits.
    const auto ms = static_cast<std::int32_t>(std::trunc(*duration * 1000));
    AlpacaAnswer answer =
        request(*light ? remote::bridgeStartLight : remote::bridgeStartDark, ms, 1.0);
    if (answer.errorNumber != alpacaOk) return answer;
    // That a reply came does not mean that an exposure started; the number in it tells. Each
    // refusal gets its own text so that the user knows what to change in Nightjar.
    switch (answer.value.get<int>()) {
        case remote::startPosted:
            // A fresh answer is returned so that the start code does not reach the client as a
            // Value.
            return AlpacaAnswer::done();
        case remote::startBusy:
            return AlpacaAnswer::error(invalidOperation,
                                       "A capture is running in Nightjar; nothing was changed.");
        case remote::startCannotTime:
            return AlpacaAnswer::error(
                invalidOperation,
                "Nightjar cannot give this camera an exposure time: set a camera control port "
                "for long exposures.");
        case remote::startNotSavingFits:
            return AlpacaAnswer::error(invalidOperation,
                                       "Nightjar saves no FITS files (Capture > Setup), so no "
                                       "image would come.");
        // Every other code is reported as a missing camera, so a new start code needs its own case
        // above.
        default:
            return AlpacaAnswer::error(notConnected, "No camera is connected in Nightjar.");
    }
}

AlpacaAnswer AlpacaCamera::lastImage() {
    // One reply carries both parts: the text is the path of the image and the number is a flag
    // handed to imageAnswer.
    const auto reply = link_.transact(remote::bridgeLastImagePath, 0);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    // An empty path counts as no image, just like a reply that is not a text, so imageAnswer is
    // never called without a path.
    if (reply->kind != ReplyKind::text || reply->text.empty())
        return AlpacaAnswer::error(invalidOperation, "No image is ready.");
    return imageAnswer(reply->text, reply->value == 1);
}

}  // namespace nj::ascom
