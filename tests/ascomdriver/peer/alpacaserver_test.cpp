// Every camera member through HTTP on loopback, with a bridge whose replies
// the test sets: what a client sees, and which bridge request it caused.
#include "ascomdriver/alpacaserver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

#include "app/console/consolehost.h"
#include "ascomdriver/alpacaimage.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/workingimage.h"
#include "tests/support/tempdir.h"

namespace nj::ascom {
namespace {

using nlohmann::json;
using remote::BridgeReply;

// Plays nightjar's side of the bridge: it notes each request in sent and answers from replies,
// which a test fills by request code. The server's answer can then be checked together with the
// request that led to it.
class ScriptedLink : public BridgeLink {
  public:
    std::optional<BridgeReply> transact(std::int32_t code, std::int32_t argument) override {
        // Noted before reachable is looked at, so a request that gets no answer is recorded too.
        sent.emplace_back(code, argument);
        if (!reachable) return std::nullopt;
        // Nightjar connects its camera when asked, unless told otherwise.
        if (code == remote::bridgeConnect && connectWorks)
            replies[remote::bridgeCameraConnected] =
                BridgeReply::of(remote::bridgeCameraConnected, 1);
        // A code without an entry gets an empty reply. That differs from the nullopt above: there
        // nightjar did not answer at all, here it answered but had nothing to give.
        const auto found = replies.find(code);
        return found != replies.end() ? found->second : BridgeReply::none(code);
    }
    bool reachable = true;
    bool connectWorks = true;
    std::map<std::int32_t, BridgeReply> replies;
    std::vector<std::pair<std::int32_t, std::int32_t>> sent;
};

// Runs a real server on loopback over a scripted link, with two clients already connected: 7, and
// 0 for requests that carry no ClientID. Tests change link.replies between requests and read
// link.sent after them.
class AlpacaServerTest : public ::testing::Test {
  protected:
    AlpacaServerTest() : camera(link), server(camera) {
        std::string error;
        // Port 0 lets the system choose a free port, which the client then takes from
        // server.port(). EXPECT is used because ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(server.start("127.0.0.1", 0, error)) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        // Client 7 and a client that sends no ClientID are connected.
        link.replies[remote::bridgeCameraConnected] = BridgeReply::of(2, 1);
        EXPECT_EQ(body(put("connected", "Connected=True&ClientID=7"))["ErrorNumber"], 0);
        EXPECT_EQ(body(put("connected", "Connected=True"))["ErrorNumber"], 0);
        // The two connects above have sent bridge requests of their own; they are dropped so that
        // a test sees only what it causes itself.
        link.sent.clear();
    }

    // Asks as client 7 with transaction 42. Anything in query is appended behind these, so it has
    // to start with "&".
    httplib::Result get(const std::string& member, const std::string& query = "") {
        return client->Get(
            ("/api/v1/camera/0/" + member + "?ClientID=7&ClientTransactionID=42" + query).c_str());
    }
    // The body goes out as given. Without a ClientID in it the request counts as client 0, which
    // the constructor has connected too.
    httplib::Result put(const std::string& member, const std::string& body) {
        return client->Put(("/api/v1/camera/0/" + member).c_str(), body,
                           "application/x-www-form-urlencoded");
    }
    // Needs a result that holds a response, and a body that is JSON: json::parse throws on
    // anything else. Tests of refused requests therefore look at status and text directly.
    static json body(const httplib::Result& r) { return json::parse(r->body); }

    // The order matters: camera takes link and server takes camera, so they are built in this
    // order. Destruction runs backwards, so the server is gone before the camera and link it uses.
    ScriptedLink link;
    AlpacaCamera camera;
    AlpacaServer server;
    std::unique_ptr<httplib::Client> client;
};

struct ReadCase {
    std::string member;
    json value;  // null: no Value expected
    int errorNumber;
    std::string errorMessage;
    // Only the code is compared for reads. Empty means that the answer must come without asking
    // the bridge at all.
    std::optional<std::int32_t> request;  // the bridge request it causes
};

TEST_F(AlpacaServerTest, EveryReadAnswersAsTheCameraTableSays) {
    // Replies are in the bridge's units and the cases in the client's: 5600 becomes a pixel size
    // of 5.6 and 10000 an exposure of 10.0 seconds. The camera state 0x10002 must come out as 2,
    // without its upper bits. Codes 20 and 21 have no entry on purpose, so their members answer
    // with an error.
    link.replies = {{0, BridgeReply::of(0, 640)},    {1, BridgeReply::of(1, 480)},
                    {2, BridgeReply::of(2, 1)},      {5, BridgeReply::of(5, 0)},
                    {6, BridgeReply::of(6, 10000)},  {16, BridgeReply::of(16, 5600)},
                    {17, BridgeReply::of(17, 5600)}, {18, BridgeReply::of(18, 0x10002)},
                    {13, BridgeReply::of(13, 1)},    {22, BridgeReply::of(22, 510)}};
    const std::string temperature = "Temperature control is not supported.";
    // The error numbers are Alpaca's: 0x400 not implemented, 0x401 invalid value, 0x407 not
    // connected, 0x40B invalid operation. The last column is the bridge code, and {} marks members
    // the driver answers by itself.
    const std::vector<ReadCase> cases = {
        {"binx", 1, 0, "", {}},
        {"biny", 1, 0, "", {}},
        {"camerastate", 2, 0, "", 18},
        {"cameraxsize", 640, 0, "", 0},
        {"cameraysize", 480, 0, "", 1},
        {"canabortexposure", true, 0, "", {}},
        {"canasymmetricbin", false, 0, "", {}},
        {"canfastreadout", false, 0, "", {}},
        {"cangetcoolerpower", false, 0, "", {}},
        {"canpulseguide", false, 0, "", {}},
        {"cansetccdtemperature", false, 0, "", {}},
        {"canstopexposure", true, 0, "", {}},
        {"ccdtemperature", nullptr, 0x400, temperature, {}},
        {"connected", true, 0, "", 2},
        {"connecting", false, 0, "", {}},
        {"cooleron", false, 0, "", {}},
        {"coolerpower", nullptr, 0x400, temperature, {}},
        {"electronsperadu", 1.0, 0, "", {}},
        {"exposureresolution", 0.001, 0, "", {}},
        {"fullwellcapacity", 255.0, 0, "", {}},
        {"hasshutter", false, 0, "", {}},
        {"heatsinktemperature", nullptr, 0x400, temperature, {}},
        {"imageready", false, 0, "", 5},
        {"lastexposureduration", 10.0, 0, "", 6},
        {"lastexposurestarttime", nullptr, 0x40B, "No exposure has been made yet.", 20},
        {"maxadu", 510, 0, "", 22},
        {"maxbinx", 1, 0, "", {}},
        {"maxbiny", 1, 0, "", {}},
        {"numx", 640, 0, "", 0},
        {"numy", 480, 0, "", 1},
        {"pixelsizex", 5.6, 0, "", 16},
        {"pixelsizey", 5.6, 0, "", 17},
        {"readoutmode", 0, 0, "", {}},
        {"readoutmodes", json::array({"Default"}), 0, "", {}},
        {"sensorname", "", 0, "", {}},
        {"sensortype", 1, 0, "", 13},
        {"setccdtemperature", nullptr, 0x400, temperature, {}},
        {"startx", 0, 0, "", {}},
        {"starty", 0, 0, "", {}},
        {"exposuremin", 0.0, 0, "", {}},
        {"exposuremax", 999.0, 0, "", {}},
        {"gain", nullptr, 0x400, "gain is not implemented.", {}},
        {"description", "Nightjar Camera Controller", 0, "", {}},
        {"driverinfo", "Nightjar Ascom driver version 1.0", 0, "", {}},
        {"interfaceversion", 4, 0, "", {}},
        {"supportedactions", json::array({"ColorMode", "SetupDialog", "SetupScript"}), 0, "", {}},
        {"percentcompleted", nullptr, 0x40B, "No exposure is under way.", 21},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.member);
        // Cleared for each case, so that the size check and sent[0] below speak of this member
        // alone.
        link.sent.clear();
        const auto r = get(c.member);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const json b = body(r);
        // A null in the table demands that the answer has no Value field at all, not one that is
        // null.
        if (c.value.is_null()) {
            EXPECT_FALSE(b.contains("Value"));
        } else if (c.value.is_number_float()) {
            // Values such as 5.6 are derived by scaling and pass through JSON text, so they are
            // compared with a tolerance. This branch is taken by the type in the table: 1.0 lands
            // here, 1 in the exact comparison.
            EXPECT_NEAR(b["Value"].get<double>(), c.value.get<double>(), 1e-9);
        } else {
            EXPECT_EQ(b["Value"], c.value);
        }
        EXPECT_EQ(b["ErrorNumber"], c.errorNumber);
        EXPECT_EQ(b["ErrorMessage"], c.errorMessage);
        EXPECT_EQ(b["ClientTransactionID"], 42);
        if (c.request) {
            // One request and no more: a member that asked the bridge twice would fail here even
            // with the right value.
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0].first, *c.request);
        } else {
            EXPECT_TRUE(link.sent.empty());
        }
    }
}

struct WriteCase {
    std::string member;
    std::string body;
    int errorNumber;
    std::string errorMessage;
    // Code and argument are both compared, since for writes the argument carries the client's
    // value, such as the exposure time.
    std::optional<std::pair<std::int32_t, std::int32_t>> request;
};

TEST_F(AlpacaServerTest, EveryWriteAndMethodAnswersAsTheCameraTableSays) {
    // Codes 9 and 10 start an exposure with and without light; the value 1 lets both be accepted.
    // A 0 for code 9 is answered with 0x407 in a later test.
    link.replies[9] = BridgeReply::of(9, 1);
    link.replies[10] = BridgeReply::of(10, 1);
    const std::string intrinsic = "You cannot set the intrinsic properties.";
    // The width is what NumX is checked against: 640 is accepted and 10 refused, and in both cases
    // the bridge is asked for code 0 first.
    link.replies[0] = BridgeReply::of(0, 640);
    const std::string subFrames =
        "Sub frames are not supported: the frame is the whole sensor (StartX, StartY 0; NumX, "
        "NumY its size).";
    // Seconds become whole milliseconds in the bridge argument: 2.5 gives 2500, while 0.0004 is
    // 0.4 ms and gives 0. Durations of -1 and 999.5 lie outside 0 to 999 and must be refused
    // before any request goes out. Connected=True from client 7, already connected, only asks for
    // the state (code 2) and sends no new connect.
    const std::vector<WriteCase> cases = {
        {"binx", "BinX=2", 0x401, "Binning is not supported: only 1 is possible.", {}},
        {"biny", "BinY=1", 0, "", {}},
        {"maxbinx", "MaxBinX=2", 0x400, "Binning is not supported.", {}},
        {"camerastate", "", 0x400, "You cannot set the camera state.", {}},
        {"cameraxsize", "", 0x400, "You cannot set the camera size.", {}},
        {"canabortexposure", "", 0x400, intrinsic, {}},
        {"pixelsizex", "", 0x400, intrinsic, {}},
        {"description", "", 0x400, intrinsic, {}},
        {"setccdtemperature",
         "SetCCDTemperature=-10",
         0x400,
         "Temperature control is not supported.",
         {}},
        {"cooleron", "CoolerOn=true", 0x400, "Temperature control is not supported.", {}},
        {"numx", "NumX=640", 0, "", std::pair{0, 0}},
        {"numx", "NumX=10", 0x401, subFrames, std::pair{0, 0}},
        {"startx", "StartX=0", 0, "", {}},
        {"starty", "StartY=4", 0x401, subFrames, {}},
        {"readoutmode", "ReadoutMode=0", 0, "", {}},
        {"readoutmode", "ReadoutMode=1", 0x401, "The only readout mode is 0 (Default).", {}},
        {"imagearray", "", 0x400, "You cannot set the image array.", {}},
        {"imageready", "", 0x400, "You cannot make the image ready.", {}},
        {"lastexposureduration", "", 0x400, "You cannot set the last exposure time.", {}},
        {"lastexposurestarttime", "", 0x400, "You cannot set the last exposure start time.", {}},
        {"gain", "Gain=5", 0x400, "gain is not implemented.", {}},
        {"connected", "Connected=True", 0, "", std::pair{2, 0}},
        {"abortexposure", "", 0, "", std::pair{7, 0}},
        {"stopexposure", "", 0, "", std::pair{11, 0}},
        {"pulseguide", "Direction=0&Duration=100", 0x400, "Pulse guiding is not supported.", {}},
        {"startexposure", "Duration=2.5&Light=True", 0, "", std::pair{9, 2500}},
        {"startexposure", "Duration=0.0004&Light=False", 0, "", std::pair{10, 0}},
        {"startexposure",
         "Duration=-1&Light=True",
         0x401,
         "Duration must be between 0 and 999 seconds.",
         {}},
        {"startexposure",
         "Duration=999.5&Light=True",
         0x401,
         "Duration must be between 0 and 999 seconds.",
         {}},
        {"fastreadout", "FastReadout=true", 0x400, "fastreadout is not implemented.", {}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.member + " " + c.body);
        link.sent.clear();
        // The separator is added only behind a non-empty body, so a case without parameters sends
        // "ClientID=7&..." and not a leading "&".
        const auto r = put(
            c.member, c.body + (c.body.empty() ? "" : "&") + "ClientID=7&ClientTransactionID=43");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const json b = body(r);
        // A write has no result to deliver, so Value must be absent on success as well as on
        // error.
        EXPECT_FALSE(b.contains("Value"));
        EXPECT_EQ(b["ErrorNumber"], c.errorNumber);
        EXPECT_EQ(b["ErrorMessage"], c.errorMessage);
        EXPECT_EQ(b["ClientTransactionID"], 43);
        if (c.request) {
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0], *c.request);
        } else {
            EXPECT_TRUE(link.sent.empty());
        }
    }
}

TEST_F(AlpacaServerTest, WithoutNightjarEveryBridgeMemberSaysNotConnected) {
    // Client 7 stays connected to the driver; only the link fails. The error must therefore carry
    // transactionFailedText and not the text for a client that never connected.
    link.reachable = false;
    for (const std::string member : {"connected", "cameraxsize", "imageready", "camerastate"}) {
        const auto r = get(member);
        ASSERT_TRUE(r);
        EXPECT_EQ(body(r)["ErrorNumber"], 0x407) << member;
        EXPECT_EQ(body(r)["ErrorMessage"], transactionFailedText);
    }
    const auto r = put("startexposure", "Duration=1&Light=True");
    EXPECT_EQ(body(r)["ErrorNumber"], 0x407);
    // Nightjar answered, but has no camera: the exposure cannot start.
    link.reachable = true;
    // This replaces the whole table, so codes 9 and 16 are the only ones with an entry. Value 0
    // for code 9 and the empty reply for code 16 are two ways in which a nightjar that does answer
    // still leads to an error.
    link.replies = {{9, BridgeReply::of(9, 0)}, {16, BridgeReply::none(16)}};
    EXPECT_EQ(body(put("startexposure", "Duration=1&Light=True"))["ErrorNumber"], 0x407);
    // A camera type without a known pixel size gets no reply.
    EXPECT_EQ(body(get("pixelsizex"))["ErrorMessage"], transactionFailedText);
}

TEST_F(AlpacaServerTest, ExposureRepliesBecomeAlpacaErrorsWithTheirReason) {
    struct Case {
        BridgeReply reply;
        int errorNumber;
        std::string messageStart;
    };
    // Only the missing camera maps to 0x407. The other refusals come from a camera that is there
    // but cannot start now, and map to 0x40B with the reason in the text.
    const Case cases[] = {
        {BridgeReply::of(9, remote::startPosted), 0, ""},
        {BridgeReply::of(9, remote::startNoCamera), 0x407, "No camera is connected"},
        {BridgeReply::of(9, remote::startBusy), 0x40B, "A capture is running"},
        {BridgeReply::of(9, remote::startCannotTime), 0x40B, "Nightjar cannot give this camera"},
        {BridgeReply::of(9, remote::startNotSavingFits), 0x40B, "Nightjar saves no FITS files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value);
        link.replies = {{9, c.reply}};
        const json b = body(put("startexposure", "Duration=1&Light=True"));
        EXPECT_EQ(b["ErrorNumber"], c.errorNumber);
        // Only the beginning of the message is compared. For startPosted the expected start is
        // empty, so this check holds for any text and the error number alone decides.
        EXPECT_EQ(b["ErrorMessage"].get<std::string>().substr(0, c.messageStart.size()),
                  c.messageStart);
    }
    // The exposure made, once there is one.
    link.replies = {{6, BridgeReply::none(6)},
                    {20, BridgeReply::ofText(20, "2027-01-02T03:04:05.678")},
                    {21, BridgeReply::of(21, 40)}};
    // An empty reply for code 6 means there is no exposure to report, so the client gets an
    // invalid operation and not a duration of 0. The start time's text below has to arrive
    // unchanged.
    EXPECT_EQ(body(get("lastexposureduration"))["ErrorNumber"], 0x40B);
    EXPECT_EQ(body(get("lastexposurestarttime"))["Value"], "2027-01-02T03:04:05.678");
    EXPECT_EQ(body(get("percentcompleted"))["Value"], 40);
}

TEST_F(AlpacaServerTest, NightjarsCameraIsDisconnectedOnlyWhenTheLastClientLeaves) {
    // Unlike get, this lets the test choose the client, since the connection is kept per ClientID.
    const auto ask = [&](const std::string& member, int clientId) {
        return body(client->Get(
            ("/api/v1/camera/0/" + member + "?ClientID=" + std::to_string(clientId)).c_str()));
    };
    const auto setConnected = [&](bool on, int clientId) {
        return body(put("connected", std::string("Connected=") + (on ? "True" : "False") +
                                         "&ClientID=" + std::to_string(clientId)));
    };
    // A client that has not connected: the camera's members say so, the
    // driver's own do not.
    EXPECT_EQ(ask("connected", 3)["Value"], false);
    // Client 3 is refused although clients 7 and 0 are connected and the camera is there.
    // canabortexposure is refused as well, even though its value is fixed and needs no bridge
    // request, while interfaceversion is answered to anyone.
    EXPECT_EQ(ask("cameraxsize", 3)["ErrorNumber"], 0x407);
    EXPECT_EQ(ask("cameraxsize", 3)["ErrorMessage"], notConnectedText);
    EXPECT_EQ(ask("canabortexposure", 3)["ErrorNumber"], 0x407);
    EXPECT_EQ(ask("interfaceversion", 3)["Value"], 4);
    EXPECT_TRUE(link.sent.empty()) << "nightjar is not asked for a client not connected";

    EXPECT_EQ(setConnected(true, 3)["ErrorNumber"], 0);
    // Three clients: 7 and 0 from the constructor, and now 3.
    EXPECT_EQ(camera.connectedClients(), 3u);
    EXPECT_EQ(setConnected(false, 7)["ErrorNumber"], 0);
    // Id 0 is the client that sent no ClientID in the constructor. It counts like any other and
    // has to leave before the camera can be let go.
    EXPECT_EQ(setConnected(false, 0)["ErrorNumber"], 0);
    EXPECT_EQ(ask("cameraxsize", 7)["ErrorNumber"], 0x407);
    EXPECT_EQ(ask("connected", 3)["Value"], true) << "client 3 keeps the camera";
    // Looks through all requests so far: two of three clients have left, and nightjar must not
    // have been told to disconnect yet.
    for (const auto& [code, argument] : link.sent) EXPECT_NE(code, remote::bridgeDisconnect);
    EXPECT_EQ(setConnected(false, 3)["ErrorNumber"], 0);
    // With the last client gone the disconnect goes out, and it is the final request of that call.
    EXPECT_EQ(link.sent.back(), std::make_pair(std::int32_t{remote::bridgeDisconnect}, 0));
    EXPECT_EQ(camera.connectedClients(), 0u);

    // Nightjar cannot connect a camera: the client is told and stays out.
    link.replies[remote::bridgeCameraConnected] = BridgeReply::of(2, 0);
    // With this off, a connect request no longer turns the camera-connected reply to 1. The reply
    // set to 0 above stays, so the driver has to see that its connect brought no camera.
    link.connectWorks = false;
    const json refused = setConnected(true, 3);
    // 0x500 is the driver's own error. The client must not be counted after it, as the next check
    // shows.
    EXPECT_EQ(refused["ErrorNumber"], 0x500);
    EXPECT_EQ(ask("connected", 3)["Value"], false);
    link.connectWorks = true;
    EXPECT_EQ(setConnected(true, 3)["ErrorNumber"], 0);
    // Searched for in the whole list, because a connect need not be the last request of the call.
    EXPECT_NE(std::find(link.sent.begin(), link.sent.end(),
                        std::make_pair(std::int32_t{remote::bridgeConnect}, 0)),
              link.sent.end());
    EXPECT_EQ(ask("connected", 3)["Value"], true);
}

TEST_F(AlpacaServerTest, InterfaceVersionFourConnectsAndReportsItsState) {
    // Client 12 is new to the server, so its connection is made by the connect method alone and
    // not by the constructor's Connected=True.
    const auto call = [&](const std::string& member) {
        return body(put(member, "ClientID=12&ClientTransactionID=5"));
    };
    const auto ask = [&](const std::string& member) {
        return body(client->Get(("/api/v1/camera/0/" + member + "?ClientID=12").c_str()));
    };
    EXPECT_EQ(ask("connected")["Value"], false);
    EXPECT_EQ(call("connect")["ErrorNumber"], 0);
    EXPECT_EQ(ask("connecting")["Value"], false) << "the connection is made within the call";
    EXPECT_EQ(ask("connected")["Value"], true);

    // Three replies for one devicestate call, which gathers several values that a client would
    // otherwise read one by one.
    link.replies[remote::bridgeCameraState] = BridgeReply::of(18, 2);
    link.replies[remote::bridgeImageReady] = BridgeReply::of(5, 0);
    link.replies[remote::bridgePercentCompleted] = BridgeReply::of(21, 30);
    const json state = ask("devicestate");
    ASSERT_EQ(state["ErrorNumber"], 0);
    std::map<std::string, json> values;
    // The items come as a list of Name and Value pairs; putting them in a map makes the checks
    // independent of their order.
    for (const json& item : state["Value"]) values[item["Name"]] = item["Value"];
    EXPECT_EQ(values["CameraState"], 2);
    EXPECT_EQ(values["ImageReady"], false);
    EXPECT_EQ(values["PercentCompleted"], 30);
    ASSERT_TRUE(values.count("TimeStamp"));
    // 23 characters is the length of a date, a "T" and a time with milliseconds: 10 + 1 + 12, with
    // no zone letter behind it.
    EXPECT_EQ(values["TimeStamp"].get<std::string>().size(), 23u);

    EXPECT_EQ(call("disconnect")["ErrorNumber"], 0);
    EXPECT_EQ(ask("connected")["Value"], false);
    // The state is refused to a client that has left, whereas connected itself still answers, with
    // false.
    EXPECT_EQ(ask("devicestate")["ErrorNumber"], 0x407);
}

TEST_F(AlpacaServerTest, ActionsReachTheRequestsNoPropertyHas) {
    struct Case {
        std::string action, parameters;
        json value;
        int errorNumber;
        std::optional<std::pair<std::int32_t, std::int32_t>> request;
    };
    link.replies[remote::bridgeColourMode] = BridgeReply::of(13, 1);
    // ColorMode does three things by its parameter: empty reads the mode (code 13), "0" sends code
    // 15 and "True" sends code 14. The action's name matches in any case. SetupScript hands its
    // number on as the argument, so "5" arrives as 5. Parameters that cannot be read give 0x401
    // and an unknown action 0x40C, both without a bridge request.
    const Case cases[] = {
        {"ColorMode", "", "1", 0, std::pair{13, 0}},
        {"colormode", "0", "", 0, std::pair{15, 0}},
        {"ColorMode", "True", "", 0, std::pair{14, 0}},
        {"ColorMode", "maybe", nullptr, 0x401, {}},
        {"SetupDialog", "", "", 0, std::pair{8, 0}},
        {"SetupScript", "5", "", 0, std::pair{12, 5}},
        {"SetupScript", "five", nullptr, 0x401, {}},
        {"Warp", "", nullptr, 0x40C, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + " " + c.parameters);
        link.sent.clear();
        // No ClientID is sent, so these run as client 0.
        const json b = body(put("action", "Action=" + c.action + "&Parameters=" + c.parameters));
        EXPECT_EQ(b["ErrorNumber"], c.errorNumber) << b["ErrorMessage"];
        // Here a null only skips the check; in the table of reads it demands that Value is
        // missing.
        if (!c.value.is_null()) EXPECT_EQ(b["Value"], c.value);
        if (c.request) {
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0], *c.request);
        } else {
            EXPECT_TRUE(link.sent.empty());
        }
    }
    // The setup page's button.
    link.sent.clear();
    // The page's button is a plain POST outside the device API, yet it must lead to the same
    // single request as the SetupDialog action.
    const auto page = client->Post("/setup/v1/camera/0/setup");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].first, remote::bridgeSetupDialog);
}

TEST_F(AlpacaServerTest, MalformedRequestsGetBadRequestTexts) {
    struct Case {
        std::string what;
        httplib::Result result;
    };
    // Filled with push_back because httplib::Result can be moved but not copied, and a braced list
    // would copy its elements. The requests are all sent here, and the loop below only looks at
    // the answers.
    std::vector<Case> cases;
    cases.push_back({"non-numeric id", client->Get("/api/v1/camera/0/connected?ClientID=abc")});
    cases.push_back(
        {"negative id", client->Get("/api/v1/camera/0/connected?ClientTransactionID=-1")});
    // 4294967296 is 2^32, one more than an unsigned 32-bit id can hold.
    cases.push_back({"id beyond 32 bits",
                     client->Get("/api/v1/camera/0/connected?ClientTransactionID=4294967296")});
    cases.push_back({"unknown member", client->Get("/api/v1/camera/0/warpdrive")});
    cases.push_back({"method read", client->Get("/api/v1/camera/0/startexposure")});
    cases.push_back({"other device number", client->Get("/api/v1/camera/1/connected")});
    cases.push_back({"other device type", client->Get("/api/v1/telescope/0/connected")});
    // Device type and member name in the path must be in lower case, so this and the next request
    // are refused.
    cases.push_back({"device type in upper case", client->Get("/api/v1/CAMERA/0/connected")});
    cases.push_back({"member in mixed case", client->Get("/api/v1/camera/0/Connected")});
    cases.push_back({"missing parameter", put("startexposure", "Duration=1")});
    // Names in a PUT body are matched with their case: "connected" does not count as "Connected".
    // For GET, names match in any case, as the next test shows.
    cases.push_back({"put name in wrong case", put("connected", "connected=True")});
    cases.push_back({"not a boolean", put("connected", "Connected=maybe")});
    cases.push_back({"not a number", put("startexposure", "Duration=soon&Light=True")});
    cases.push_back({"unknown address", client->Get("/api/v2/whatever")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.result);
        // Any status from 400 to 499 will do, but the client must get a text with it.
        EXPECT_GE(c.result->status, 400);
        EXPECT_LT(c.result->status, 500);
        EXPECT_FALSE(c.result->body.empty());
    }
    // 19 characters of parameters and 65536 of padding make a body of 65555 bytes, which must be
    // turned away as too large (413) although its Connected parameter is valid.
    const auto large = put("connected", "Connected=True&Pad=" + std::string(64 * 1024, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    // The server is still there.
    EXPECT_EQ(get("description")->status, 200);
}

TEST_F(AlpacaServerTest, GetParameterNamesMatchInAnyCase) {
    const auto r = client->Get("/api/v1/camera/0/description?clientid=3&CLIENTTRANSACTIONID=99");
    ASSERT_TRUE(r);
    EXPECT_EQ(body(r)["ClientTransactionID"], 99);
    const auto s = client->Get("/api/v1/camera/0/description");
    EXPECT_EQ(body(s)["ClientTransactionID"], 0) << "absent ids count as 0";
    // The server numbers its answers itself and counts upwards, whatever ids the client sends; s
    // was asked after r and so must have the higher number.
    EXPECT_GT(body(s)["ServerTransactionID"].get<std::uint32_t>(),
              body(r)["ServerTransactionID"].get<std::uint32_t>());
}

TEST_F(AlpacaServerTest, ManagementDescribesOneCamera) {
    auto r = client->Get("/management/apiversions");
    EXPECT_EQ(body(r)["Value"], json::array({1}));
    r = client->Get("/management/v1/description");
    EXPECT_EQ(body(r)["Value"]["ServerName"], "Nightjar");
    r = client->Get("/management/v1/configureddevices");
    const json devices = body(r)["Value"];
    // The device number listed here, 0, is the one in the path of the camera's own addresses.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["DeviceType"], "Camera");
    EXPECT_EQ(devices[0]["DeviceNumber"], 0);
}

TEST_F(AlpacaServerTest, ImageArrayDeliversTheLastSavedImageAsJsonAndBytes) {
    // Without an entry for the last image's path the link gives an empty reply, which has to
    // become "No image is ready." and not an empty array.
    EXPECT_EQ(body(get("imagearray"))["ErrorNumber"], 0x40B) << "no image saved yet";
    EXPECT_EQ(body(get("imagearray"))["ErrorMessage"], "No image is ready.");

    test::TempDir dir;
    imagefiles::WorkingImage image;
    image.imageWidth = 3;
    image.imageHeight = 2;
    // 40000 does not fit a signed 16-bit pixel and -5 does not fit an unsigned one, so together
    // they show that no value is wrapped between the file and the client.
    image.planeRed = {1, 2, 3, 40000, -5, 600};  // rows: (1 2 3) (40000 -5 600)
    image.meta.imageValid = true;
    std::ostringstream out;
    app::ConsoleHost host(out);
    const std::string path = dir.file("x-001.fit");
    // A real FITS file is written, because the bridge only hands over a path and the server reads
    // the pixels from the file.
    ASSERT_TRUE(imagefiles::saveFitsImage(image, path, {}, host));
    link.replies[remote::bridgeLastImagePath] =
        BridgeReply::ofText(remote::bridgeLastImagePath, path);

    const json b = body(get("imagearray"));
    EXPECT_EQ(b["Type"], 2);
    EXPECT_EQ(b["Rank"], 2);
    // The outer index is x and the inner one y, so the array holds columns: x = 0 gives 1 from the
    // first row and 40000 from the second. The plane in memory is stored by rows, so the server
    // has to turn it.
    EXPECT_EQ(b["Value"], json::parse("[[1,40000],[2,-5],[3,600]]"));

    // The address stays the same; this header alone makes the server send the binary form instead
    // of JSON.
    httplib::Headers accept{{"Accept", "application/imagebytes"}};
    const auto r = client->Get("/api/v1/camera/0/imagearray?ClientTransactionID=9", accept);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/imagebytes");
    // A header of 44 bytes, then 3 x 2 pixels of 4 bytes each: 68 in all.
    ASSERT_EQ(r->body.size(), 44u + 6 * 4);
    // Reads the i-th 32-bit number of the body. memcpy is used because the string's data need not
    // be aligned for an int32. The header takes 44 / 4 = 11 words, so the pixels begin at word 11.
    auto word = [&](std::size_t i) {
        std::int32_t v;
        std::memcpy(&v, r->body.data() + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(word(0), 1);   // metadata version
    EXPECT_EQ(word(2), 9);   // client transaction
    EXPECT_EQ(word(4), 44);  // data start
    EXPECT_EQ(word(7), 2);   // rank
    EXPECT_EQ(word(8), 3);
    EXPECT_EQ(word(9), 2);
    const std::vector<std::int32_t> pixels{word(11), word(12), word(13),
                                           word(14), word(15), word(16)};
    // The same column order as in the JSON: y runs fastest.
    EXPECT_EQ(pixels, (std::vector<std::int32_t>{1, 40000, 2, -5, 3, 600}));

    // The bridge still names the path, so the server itself has to notice that the file is missing
    // and cannot go on serving the earlier image.
    std::filesystem::remove(path);
    EXPECT_EQ(body(get("imagearray"))["ErrorNumber"], 0x40B) << "the file went away";
}

TEST_F(AlpacaServerTest, AColourSetIsARankThreeImage) {
    test::TempDir dir;
    imagefiles::WorkingImage image;
    image.imageWidth = 2;
    image.imageHeight = 1;
    image.colourImages = true;
    image.planeRed = {1, 2};
    image.planeGreen = {10, 20};
    image.planeBlue = {100, 200};
    image.meta.imageValid = true;
    std::ostringstream out;
    app::ConsoleHost host(out);
    // One call with a single name writes a file per colour. The bridge then names just the red
    // one, and the server has to find the other two from it.
    ASSERT_TRUE(imagefiles::saveFitsImage(image, dir.file("c-001.fit"), {}, host));
    link.replies[remote::bridgeLastImagePath] =
        BridgeReply::ofText(remote::bridgeLastImagePath, dir.file("c-001(red).fit"));
    // The number sent along with the path is 1 here, for a colour set.
    link.replies[remote::bridgeLastImagePath].value = 1;

    const json b = body(get("imagearray"));
    EXPECT_EQ(b["Rank"], 3);
    // The order is x, then y, then colour: the pixel at x = 0 is red 1, green 10 and blue 100.
    EXPECT_EQ(b["Value"], json::parse("[[[1,10,100]],[[2,20,200]]]"));

    httplib::Headers accept{{"Accept", "application/imagebytes"}};
    const auto r = client->Get("/api/v1/camera/0/imagearray?ClientID=7", accept);
    ASSERT_TRUE(r);
    // 2 x 1 pixels in 3 colours make 6 values, so the size equals that of the plain image above;
    // only rank and dimensions tell the two apart.
    ASSERT_EQ(r->body.size(), 44u + 6 * 4);
    std::vector<std::int32_t> words(r->body.size() / 4);
    std::memcpy(words.data(), r->body.data(), r->body.size());
    EXPECT_EQ(words[7], 3);  // rank
    EXPECT_EQ(words[8], 2);
    EXPECT_EQ(words[9], 1);
    EXPECT_EQ(words[10], 3);
    // Colour runs fastest, so the three values of a pixel lie side by side, not plane after plane.
    EXPECT_EQ(std::vector<std::int32_t>(words.begin() + 11, words.end()),
              (std::vector<std::int32_t>{1, 10, 100, 2, 20, 200}));

    // One missing colour makes the whole set unavailable; the remaining two must not be sent as an
    // image.
    std::filesystem::remove(dir.file("c-001(blu).fit"));
    EXPECT_EQ(body(get("imagearray"))["ErrorNumber"], 0x40B) << "a set without its blue file";
}

// A connection of its own that asks once and then stays open, idle.
int idleKeepAliveConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the caller gets -1. recv on that fails with another error than EAGAIN, so
    // stillOpen reports it as closed and the test fails.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
    const std::string request =
        "GET /api/v1/camera/0/description HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    // This recv blocks, so on return the server has begun to answer and the connection is a served
    // one, not one still waiting in the queue.
    char buffer[4096];
    ::recv(fd, buffer, sizeof buffer, 0);  // the answer; the connection stays
    return fd;
}

bool stillOpen(int fd) {
    // What is left of the answer is read first: only then does an end show.
    char buffer[4096];
    for (;;) {
        // MSG_DONTWAIT keeps an open but silent connection from blocking here.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        // 0 means that the server has closed its end; -1 with EAGAIN means open with nothing to
        // read. Any other error counts as closed.
        return n < 0 && errno == EAGAIN;
    }
}

TEST_F(AlpacaServerTest, IdleKeepAliveClientsDoNotMakeOthersWait) {
    std::vector<int> idle;
    // 40 connections are held at once, so that a server which ties up a worker for each idle
    // client would run short before the next request.
    for (int i = 0; i < 40; ++i) idle.push_back(idleKeepAliveConnection(server.port()));
    // Answered while every idle connection is still held open: nothing
    // waited for them to time out.
    const auto r = get("description");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (const int fd : idle) EXPECT_TRUE(stillOpen(fd));
    // An idle client is let go after a short while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Checked every 50 ms against a limit of 30 seconds, so the test ends soon after the server
    // lets go and does not depend on the exact idle time. The first connection is watched because
    // it has been idle longest.
    while (stillOpen(idle.front()) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stillOpen(idle.front()));
    // The server closing its end does not free the descriptors on this side, so they are all
    // closed here.
    for (const int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace nj::ascom
