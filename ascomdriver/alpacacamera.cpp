#include "ascomdriver/alpacacamera.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ascomdriver/alpacaimage.h"

namespace nj::ascom {

namespace {

using remote::ReplyKind;

constexpr const char* binningText = "Binning is not supported.";
constexpr const char* temperatureText = "Temperature control is not supported.";
constexpr const char* subFrameText = "Sub frames are not supported.";
constexpr const char* intrinsicText = "You cannot set the intrinsic properties.";
constexpr const char* cameraSizeText = "You cannot set the camera size.";
constexpr const char* imageArrayText = "You cannot set the image array.";
constexpr const char* noExposureText = "No exposure has been made yet.";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Members the interface has that this camera answers "not implemented".
const std::set<std::string>& unimplementedMembers() {
    static const std::set<std::string> names{"action",
                                             "commandblind",
                                             "commandbool",
                                             "commandstring",
                                             "bayeroffsetx",
                                             "bayeroffsety",
                                             "canfastreadout",
                                             "cangetcoolerpower",
                                             "exposureresolution",
                                             "fastreadout",
                                             "gainmax",
                                             "gainmin",
                                             "gains",
                                             "ispulseguiding",
                                             "offset",
                                             "offsetmax",
                                             "offsetmin",
                                             "offsets",
                                             "readoutmode",
                                             "readoutmodes",
                                             "sensorname",
                                             "sensortype",
                                             "subexposureduration"};
    return names;
}

// Read-only members with the text a write gets.
const std::map<std::string, std::string>& writeRefusals() {
    static const std::map<std::string, std::string> texts{
        {"binx", binningText},
        {"biny", binningText},
        {"maxbinx", binningText},
        {"maxbiny", binningText},
        {"camerastate", "You cannot set the camera state."},
        {"cameraxsize", cameraSizeText},
        {"cameraysize", cameraSizeText},
        {"canabortexposure", intrinsicText},
        {"canasymmetricbin", intrinsicText},
        {"canpulseguide", intrinsicText},
        {"cansetccdtemperature", intrinsicText},
        {"canstopexposure", intrinsicText},
        {"electronsperadu", intrinsicText},
        {"fullwellcapacity", intrinsicText},
        {"hasshutter", intrinsicText},
        {"maxadu", intrinsicText},
        {"pixelsizex", intrinsicText},
        {"pixelsizey", intrinsicText},
        {"exposuremin", intrinsicText},
        {"exposuremax", intrinsicText},
        {"description", intrinsicText},
        {"ccdtemperature", temperatureText},
        {"cooleron", temperatureText},
        {"coolerpower", temperatureText},
        {"heatsinktemperature", temperatureText},
        {"setccdtemperature", temperatureText},
        {"numx", subFrameText},
        {"numy", subFrameText},
        {"startx", subFrameText},
        {"starty", subFrameText},
        {"imagearray", imageArrayText},
        {"imagearrayvariant", imageArrayText},
        {"imageready", "You cannot make the image ready."},
        {"lastexposureduration", "You cannot set the last exposure time."},
        {"lastexposurestarttime", "You cannot set the last exposure start time."},
        {"driverinfo", intrinsicText},
        {"driverversion", intrinsicText},
        {"interfaceversion", intrinsicText},
        {"name", intrinsicText},
        {"supportedactions", intrinsicText}};
    return texts;
}

// Constant answers to reads.
const std::map<std::string, nlohmann::json>& constants() {
    static const std::map<std::string, nlohmann::json> values{
        {"canabortexposure", true},
        {"canasymmetricbin", false},
        {"canpulseguide", false},
        {"cansetccdtemperature", false},
        {"canstopexposure", true},
        {"cooleron", false},
        {"electronsperadu", 0.0},
        {"fullwellcapacity", 0.0},
        {"hasshutter", false},
        {"maxadu", 0},
        {"exposuremin", 0.0},
        {"exposuremax", 999.0},
        {"gain", 0},
        {"description", "Nightjar Camera Controller"},
        {"driverinfo", "Nightjar Ascom driver version 1.0"},
        {"driverversion", "1.0"},
        {"interfaceversion", 3},
        {"name", "Nightjar"},
        {"supportedactions", nlohmann::json::array()}};
    return values;
}

// Reads that only say why they are not offered.
const std::map<std::string, std::string>& readRefusals() {
    static const std::map<std::string, std::string> texts{{"binx", binningText},
                                                          {"biny", binningText},
                                                          {"maxbinx", binningText},
                                                          {"maxbiny", binningText},
                                                          {"ccdtemperature", temperatureText},
                                                          {"coolerpower", temperatureText},
                                                          {"heatsinktemperature", temperatureText},
                                                          {"setccdtemperature", temperatureText},
                                                          {"numx", subFrameText},
                                                          {"numy", subFrameText},
                                                          {"startx", subFrameText},
                                                          {"starty", subFrameText}};
    return texts;
}

// Alpaca booleans are the words True and False in any case.
std::optional<bool> parseBool(const std::string& text) {
    const std::string word = lower(text);
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

std::optional<double> parseDouble(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

AlpacaAnswer notImplementedAnswer(const std::string& member) {
    return AlpacaAnswer::error(notImplemented, member + " is not implemented.");
}

}  // namespace

std::optional<std::string> AlpacaParams::find(const std::string& name) const {
    for (const auto& [key, value] : items) {
        if (caseSensitive ? key == name : lower(key) == lower(name)) return value;
    }
    return std::nullopt;
}

bool AlpacaCamera::knows(const std::string& member) {
    static const std::set<std::string> actions{"connected", "abortexposure", "pulseguide",
                                               "startexposure", "stopexposure"};
    return unimplementedMembers().count(member) || writeRefusals().count(member) ||
           constants().count(member) || actions.count(member);
}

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
    if (scale == 1.0) return AlpacaAnswer::of(reply->value);
    return AlpacaAnswer::of(reply->value * scale);
}

// A value that exists only once an exposure has been made (or is under way).
AlpacaAnswer AlpacaCamera::exposureValue(std::int32_t code, const char* noneText) {
    const auto reply = link_.transact(code, 0);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    if (reply->kind == ReplyKind::value) {
        if (code == remote::bridgeLastExposure) return AlpacaAnswer::of(reply->value * 0.001);
        return AlpacaAnswer::of(reply->value);
    }
    if (reply->kind == ReplyKind::text) return AlpacaAnswer::of(reply->text);
    return AlpacaAnswer::error(invalidOperation, noneText);
}

// State words are 16 bits wide on the COM side.
AlpacaAnswer AlpacaCamera::requestState(std::int32_t code) {
    AlpacaAnswer answer = request(code, 0, 1.0);
    if (answer.errorNumber == alpacaOk)
        answer.value = static_cast<std::int16_t>(answer.value.get<std::int32_t>() & 0xffff);
    return answer;
}

AlpacaAnswer AlpacaCamera::get(const std::string& member, const AlpacaParams&) {
    using namespace remote;
    if (unimplementedMembers().count(member)) return notImplementedAnswer(member);
    if (const auto refusal = readRefusals().find(member); refusal != readRefusals().end())
        return AlpacaAnswer::error(notImplemented, refusal->second);
    if (const auto constant = constants().find(member); constant != constants().end())
        return AlpacaAnswer::of(constant->second);
    if (member == "camerastate") return requestState(bridgeCameraState);
    if (member == "cameraxsize") return request(bridgeImageWidth, 0, 1.0);
    if (member == "cameraysize") return request(bridgeImageHeight, 0, 1.0);
    if (member == "pixelsizex") return request(bridgePixelWidth, 0, 0.001);
    if (member == "pixelsizey") return request(bridgePixelHeight, 0, 0.001);
    if (member == "lastexposureduration") return exposureValue(bridgeLastExposure, noExposureText);
    if (member == "lastexposurestarttime")
        return exposureValue(bridgeLastExposureStart, noExposureText);
    if (member == "percentcompleted")
        return exposureValue(bridgePercentCompleted, "No exposure is under way.");
    if (member == "connected" || member == "imageready") {
        AlpacaAnswer answer =
            request(member == "connected" ? bridgeCameraConnected : bridgeImageReady, 0, 1.0);
        if (answer.errorNumber == alpacaOk) answer.value = answer.value.get<int>() == 1;
        return answer;
    }
    if (member == "imagearray" || member == "imagearrayvariant") return lastImage();
    if (knows(member)) return AlpacaAnswer::badRequest(member + " is a method: call it with PUT");
    return AlpacaAnswer::badRequest("Unknown member " + member);
}

AlpacaAnswer AlpacaCamera::put(const std::string& member, const AlpacaParams& params) {
    using namespace remote;
    if (unimplementedMembers().count(member)) return notImplementedAnswer(member);
    if (member == "connected") return setConnected(params);
    if (member == "abortexposure") return send(bridgeAbort);
    if (member == "stopexposure") return send(bridgeStopExposure);
    if (member == "startexposure") return startExposure(params);
    if (member == "pulseguide")
        return AlpacaAnswer::error(notImplemented, "Pulse guiding is not supported.");
    if (member == "gain") return AlpacaAnswer::done();  // accepted and ignored
    if (const auto refusal = writeRefusals().find(member); refusal != writeRefusals().end())
        return AlpacaAnswer::error(notImplemented, refusal->second);
    return AlpacaAnswer::badRequest("Unknown member " + member);
}

AlpacaAnswer AlpacaCamera::setConnected(const AlpacaParams& params) {
    const auto text = params.find("Connected");
    if (!text) return AlpacaAnswer::badRequest("Missing parameter Connected");
    const auto on = parseBool(*text);
    if (!on) return AlpacaAnswer::badRequest("Connected must be True or False, not " + *text);
    return send(*on ? remote::bridgeConnect : remote::bridgeDisconnect);
}

AlpacaAnswer AlpacaCamera::startExposure(const AlpacaParams& params) {
    const auto durationText = params.find("Duration");
    const auto lightText = params.find("Light");
    if (!durationText || !lightText)
        return AlpacaAnswer::badRequest("StartExposure needs Duration and Light");
    const auto duration = parseDouble(*durationText);
    const auto light = parseBool(*lightText);
    if (!duration) return AlpacaAnswer::badRequest("Duration is not a number: " + *durationText);
    if (!light) return AlpacaAnswer::badRequest("Light must be True or False, not " + *lightText);
    // Milliseconds must fit the bridge's 32-bit argument.
    if (*duration < 0 || *duration * 1000 > 2147483647.0)
        return AlpacaAnswer::error(invalidValue, "Duration must be between 0 and 2147483 seconds.");
    const auto ms = static_cast<std::int32_t>(std::trunc(*duration * 1000));
    AlpacaAnswer answer =
        request(*light ? remote::bridgeStartLight : remote::bridgeStartDark, ms, 1.0);
    if (answer.errorNumber != alpacaOk) return answer;
    switch (answer.value.get<int>()) {
        case remote::startPosted:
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
        default:
            return AlpacaAnswer::error(notConnected, "No camera is connected in Nightjar.");
    }
}

AlpacaAnswer AlpacaCamera::lastImage() {
    const auto reply = link_.transact(remote::bridgeLastImagePath, 0);
    if (!reply) return AlpacaAnswer::error(notConnected, transactionFailedText);
    if (reply->kind != ReplyKind::text || reply->text.empty())
        return AlpacaAnswer::error(invalidOperation, "No image is ready.");
    return imageAnswer(reply->text);
}

}  // namespace nj::ascom
