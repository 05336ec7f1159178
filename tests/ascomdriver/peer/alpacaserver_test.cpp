// Every camera member through HTTP on loopback, with a bridge whose replies
// the test sets: what a client sees, and which bridge request it caused.
#include "ascomdriver/alpacaserver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>

#include "app/console/consolehost.h"
#include "ascomdriver/alpacaimage.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/workingimage.h"
#include "tests/support/tempdir.h"

namespace nj::ascom {
namespace {

using nlohmann::json;
using remote::BridgeReply;

class ScriptedLink : public BridgeLink {
  public:
    std::optional<BridgeReply> transact(std::int32_t code, std::int32_t argument) override {
        sent.emplace_back(code, argument);
        if (!reachable) return std::nullopt;
        const auto found = replies.find(code);
        return found != replies.end() ? found->second : BridgeReply::none(code);
    }
    bool reachable = true;
    std::map<std::int32_t, BridgeReply> replies;
    std::vector<std::pair<std::int32_t, std::int32_t>> sent;
};

class AlpacaServerTest : public ::testing::Test {
  protected:
    AlpacaServerTest() : camera(link), server(camera) {
        std::string error;
        EXPECT_TRUE(server.start("127.0.0.1", 0, error)) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    }

    httplib::Result get(const std::string& member, const std::string& query = "") {
        return client->Get(
            ("/api/v1/camera/0/" + member + "?ClientID=7&ClientTransactionID=42" + query).c_str());
    }
    httplib::Result put(const std::string& member, const std::string& body) {
        return client->Put(("/api/v1/camera/0/" + member).c_str(), body,
                           "application/x-www-form-urlencoded");
    }
    static json body(const httplib::Result& r) { return json::parse(r->body); }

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
    std::optional<std::int32_t> request;  // the bridge request it causes
};

TEST_F(AlpacaServerTest, EveryReadAnswersAsTheCameraTableSays) {
    link.replies = {{0, BridgeReply::of(0, 640)},    {1, BridgeReply::of(1, 480)},
                    {2, BridgeReply::of(2, 1)},      {5, BridgeReply::of(5, 0)},
                    {6, BridgeReply::of(6, 10000)},  {16, BridgeReply::of(16, 5600)},
                    {17, BridgeReply::of(17, 5600)}, {18, BridgeReply::of(18, 0x10002)}};
    const std::string binning = "Binning is not supported.";
    const std::string temperature = "Temperature control is not supported.";
    const std::string subFrames = "Sub frames are not supported.";
    const std::vector<ReadCase> cases = {
        {"binx", nullptr, 0x400, binning, {}},
        {"biny", nullptr, 0x400, binning, {}},
        {"camerastate", 2, 0, "", 18},
        {"cameraxsize", 640, 0, "", 0},
        {"cameraysize", 480, 0, "", 1},
        {"canabortexposure", true, 0, "", {}},
        {"canasymmetricbin", false, 0, "", {}},
        {"canpulseguide", false, 0, "", {}},
        {"cansetccdtemperature", false, 0, "", {}},
        {"canstopexposure", true, 0, "", {}},
        {"ccdtemperature", nullptr, 0x400, temperature, {}},
        {"connected", true, 0, "", 2},
        {"cooleron", false, 0, "", {}},
        {"coolerpower", nullptr, 0x400, temperature, {}},
        {"electronsperadu", 0.0, 0, "", {}},
        {"fullwellcapacity", 0.0, 0, "", {}},
        {"hasshutter", false, 0, "", {}},
        {"heatsinktemperature", nullptr, 0x400, temperature, {}},
        {"imageready", false, 0, "", 5},
        {"lastexposureduration", 10.0, 0, "", 6},
        {"lastexposurestarttime", nullptr, 0x40B, "No exposure has been made yet.", 20},
        {"maxadu", 0, 0, "", {}},
        {"maxbinx", nullptr, 0x400, binning, {}},
        {"maxbiny", nullptr, 0x400, binning, {}},
        {"numx", nullptr, 0x400, subFrames, {}},
        {"numy", nullptr, 0x400, subFrames, {}},
        {"pixelsizex", 5.6, 0, "", 16},
        {"pixelsizey", 5.6, 0, "", 17},
        {"setccdtemperature", nullptr, 0x400, temperature, {}},
        {"startx", nullptr, 0x400, subFrames, {}},
        {"starty", nullptr, 0x400, subFrames, {}},
        {"exposuremin", 0.0, 0, "", {}},
        {"exposuremax", 999.0, 0, "", {}},
        {"gain", 0, 0, "", {}},
        {"description", "Nightjar Camera Controller", 0, "", {}},
        {"driverinfo", "Nightjar Ascom driver version 1.0", 0, "", {}},
        {"interfaceversion", 3, 0, "", {}},
        {"supportedactions", json::array(), 0, "", {}},
        {"sensortype", nullptr, 0x400, "sensortype is not implemented.", {}},
        {"percentcompleted", nullptr, 0x40B, "No exposure is under way.", 21},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.member);
        link.sent.clear();
        const auto r = get(c.member);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const json b = body(r);
        if (c.value.is_null()) {
            EXPECT_FALSE(b.contains("Value"));
        } else if (c.value.is_number_float()) {
            EXPECT_NEAR(b["Value"].get<double>(), c.value.get<double>(), 1e-9);
        } else {
            EXPECT_EQ(b["Value"], c.value);
        }
        EXPECT_EQ(b["ErrorNumber"], c.errorNumber);
        EXPECT_EQ(b["ErrorMessage"], c.errorMessage);
        EXPECT_EQ(b["ClientTransactionID"], 42);
        if (c.request) {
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
    std::optional<std::pair<std::int32_t, std::int32_t>> request;
};

TEST_F(AlpacaServerTest, EveryWriteAndMethodAnswersAsTheCameraTableSays) {
    link.replies = {{9, BridgeReply::of(9, 1)}, {10, BridgeReply::of(10, 1)}};
    const std::string intrinsic = "You cannot set the intrinsic properties.";
    const std::vector<WriteCase> cases = {
        {"binx", "BinX=2", 0x400, "Binning is not supported.", {}},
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
        {"numx", "NumX=10", 0x400, "Sub frames are not supported.", {}},
        {"imagearray", "", 0x400, "You cannot set the image array.", {}},
        {"imageready", "", 0x400, "You cannot make the image ready.", {}},
        {"lastexposureduration", "", 0x400, "You cannot set the last exposure time.", {}},
        {"lastexposurestarttime", "", 0x400, "You cannot set the last exposure start time.", {}},
        {"gain", "Gain=5", 0, "", {}},
        {"connected", "Connected=True", 0, "", std::pair{3, 0}},
        {"connected", "Connected=false", 0, "", std::pair{4, 0}},
        {"abortexposure", "", 0, "", std::pair{7, 0}},
        {"stopexposure", "", 0, "", std::pair{11, 0}},
        {"pulseguide", "Direction=0&Duration=100", 0x400, "Pulse guiding is not supported.", {}},
        {"startexposure", "Duration=2.5&Light=True", 0, "", std::pair{9, 2500}},
        {"startexposure", "Duration=0.0004&Light=False", 0, "", std::pair{10, 0}},
        {"startexposure",
         "Duration=-1&Light=True",
         0x401,
         "Duration must be between 0 and 2147483 seconds.",
         {}},
        {"fastreadout", "FastReadout=true", 0x400, "fastreadout is not implemented.", {}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.member + " " + c.body);
        link.sent.clear();
        const auto r = put(
            c.member, c.body + (c.body.empty() ? "" : "&") + "ClientID=7&ClientTransactionID=43");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const json b = body(r);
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
        EXPECT_EQ(b["ErrorMessage"].get<std::string>().substr(0, c.messageStart.size()),
                  c.messageStart);
    }
    // The exposure made, once there is one.
    link.replies = {{6, BridgeReply::none(6)},
                    {20, BridgeReply::ofText(20, "2027-01-02T03:04:05.678")},
                    {21, BridgeReply::of(21, 40)}};
    EXPECT_EQ(body(get("lastexposureduration"))["ErrorNumber"], 0x40B);
    EXPECT_EQ(body(get("lastexposurestarttime"))["Value"], "2027-01-02T03:04:05.678");
    EXPECT_EQ(body(get("percentcompleted"))["Value"], 40);
}

TEST_F(AlpacaServerTest, MalformedRequestsGetBadRequestTexts) {
    struct Case {
        std::string what;
        httplib::Result result;
    };
    std::vector<Case> cases;
    cases.push_back({"non-numeric id", client->Get("/api/v1/camera/0/connected?ClientID=abc")});
    cases.push_back(
        {"negative id", client->Get("/api/v1/camera/0/connected?ClientTransactionID=-1")});
    cases.push_back({"id beyond 32 bits",
                     client->Get("/api/v1/camera/0/connected?ClientTransactionID=4294967296")});
    cases.push_back({"unknown member", client->Get("/api/v1/camera/0/warpdrive")});
    cases.push_back({"method read", client->Get("/api/v1/camera/0/startexposure")});
    cases.push_back({"other device number", client->Get("/api/v1/camera/1/connected")});
    cases.push_back({"other device type", client->Get("/api/v1/telescope/0/connected")});
    cases.push_back({"missing parameter", put("startexposure", "Duration=1")});
    cases.push_back({"put name in wrong case", put("connected", "connected=True")});
    cases.push_back({"not a boolean", put("connected", "Connected=maybe")});
    cases.push_back({"not a number", put("startexposure", "Duration=soon&Light=True")});
    cases.push_back({"unknown address", client->Get("/api/v2/whatever")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->status, 400);
        EXPECT_FALSE(c.result->body.empty());
    }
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
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["DeviceType"], "Camera");
    EXPECT_EQ(devices[0]["DeviceNumber"], 0);
}

TEST_F(AlpacaServerTest, ImageArrayDeliversTheLastSavedImageAsJsonAndBytes) {
    EXPECT_EQ(body(get("imagearray"))["ErrorNumber"], 0x40B) << "no image saved yet";
    EXPECT_EQ(body(get("imagearray"))["ErrorMessage"], "No image is ready.");

    test::TempDir dir;
    imagefiles::WorkingImage image;
    image.imageWidth = 3;
    image.imageHeight = 2;
    image.planeRed = {1, 2, 3, 40000, -5, 600};  // rows: (1 2 3) (40000 -5 600)
    image.meta.imageValid = true;
    std::ostringstream out;
    app::ConsoleHost host(out);
    const std::string path = dir.file("x-001.fit");
    ASSERT_TRUE(imagefiles::saveFitsImage(image, path, {}, host));
    link.replies[remote::bridgeLastImagePath] =
        BridgeReply::ofText(remote::bridgeLastImagePath, path);

    const json b = body(get("imagearray"));
    EXPECT_EQ(b["Type"], 2);
    EXPECT_EQ(b["Rank"], 2);
    EXPECT_EQ(b["Value"], json::parse("[[1,40000],[2,-5],[3,600]]"));

    httplib::Headers accept{{"Accept", "application/imagebytes"}};
    const auto r = client->Get("/api/v1/camera/0/imagearray?ClientTransactionID=9", accept);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/imagebytes");
    ASSERT_EQ(r->body.size(), 44u + 6 * 4);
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
    EXPECT_EQ(pixels, (std::vector<std::int32_t>{1, 40000, 2, -5, 3, 600}));

    std::filesystem::remove(path);
    EXPECT_EQ(body(get("imagearray"))["ErrorNumber"], 0x40B) << "the file went away";
}

}  // namespace
}  // namespace nj::ascom
