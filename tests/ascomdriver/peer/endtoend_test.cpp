// Both programs for real: nightjar-ascom started first (no nightjar yet),
// then nightjar offscreen with the sky simulator; an Alpaca client connects,
// takes a series of exposures and reads each image back.
#include <gtest/gtest.h>

#include <set>

#include "tests/ascomdriver/peer/programs.h"
#include "tests/support/tempdir.h"

namespace nj::ascom {
namespace {

using nlohmann::json;
using namespace test;

// A FITS file's data as Alpaca orders an image: value[x][y], x across and y
// down from the top left; the file holds its rows bottom-up.
struct FitsData {
    int width = 0;
    int height = 0;
    // Stays at -1 when the header has no EXPTIME card, so a missing card cannot pass for a real
    // exposure time.
    double exposure = -1;
    std::vector<std::vector<std::int64_t>> columns;
};

// Walks the header in cards of 80 bytes up to END, picks out the few keywords the test needs, then
// decodes the pixels that start at the next block of 2880 bytes.
FitsData readFits(const fs::path& path) {
    const std::string bytes = readText(path);
    FitsData fits;
    int bitpix = 0;
    double bzero = 0, bscale = 1;
    std::size_t at = 0;
    // The step of 80 also runs after the END card, so the loop leaves at just past it.
    for (bool end = false; !end && at + 80 <= bytes.size(); at += 80) {
        const std::string card = bytes.substr(at, 80);
        const std::string key = card.substr(0, 8);
        // The value sits in columns 11 to 30 of a card. It is parsed on demand because std::stod
        // would throw on cards whose value is text.
        const auto number = [&] { return std::stod(card.substr(10, 20)); };
        if (key == "BITPIX  ") bitpix = static_cast<int>(number());
        if (key == "NAXIS1  ") fits.width = static_cast<int>(number());
        if (key == "NAXIS2  ") fits.height = static_cast<int>(number());
        if (key == "BZERO   ") bzero = number();
        if (key == "BSCALE  ") bscale = number();
        if (key == "EXPTIME ") fits.exposure = number();
        end = key == "END     ";
    }
    // Header and data each start on a multiple of 2880: a header of 800 bytes moves at to 2880,
    // and one of exactly 2880 stays there.
    at = (at + 2879) / 2880 * 2880;
    const int size = bitpix / 8;
    fits.columns.assign(static_cast<std::size_t>(fits.width),
                        std::vector<std::int64_t>(static_cast<std::size_t>(fits.height)));
    for (int r = 0; r < fits.height; ++r) {
        for (int x = 0; x < fits.width; ++x) {
            std::int64_t v = 0;
            // FITS stores numbers with the highest byte first, so each further byte shifts the
            // earlier ones up.
            for (int b = 0; b < size; ++b)
                v = (v << 8) |
                    static_cast<unsigned char>(
                        bytes[at + (static_cast<std::size_t>(r) * fits.width + x) * size +
                              static_cast<std::size_t>(b)]);
            // Wider samples are signed: the bytes FF FE give 65534 until the cast makes them -2.
            // Samples of one byte stay unsigned.
            if (size == 2) v = static_cast<std::int16_t>(v);
            if (size == 4) v = static_cast<std::int32_t>(v);
            // Row 0 of the file lands at the last y. Scaling comes after the sign: with BZERO
            // 32768 a stored -32768 becomes 0.
            fits.columns[static_cast<std::size_t>(x)]
                        [static_cast<std::size_t>(fits.height - 1 - r)] =
                static_cast<std::int64_t>(static_cast<double>(v) * bscale + bzero);
        }
    }
    return fits;
}

// Looks in the folder itself, not below it, and matches the extension exactly. The test compares
// two such sets to find the file an exposure added.
std::set<fs::path> fitsFiles(const fs::path& folder) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".fit") files.insert(entry.path());
    return files;
}

TEST(EndToEndTest, AClientTakesThreeExposuresInARowAndGetsEachImage) {
    // Without this check a missing program would show up late, after the Driver constructor had
    // waited a full minute for a port.
    ASSERT_TRUE(fs::exists(std::string(NJ_BIN_DIR) + "/nightjar") &&
                fs::exists(std::string(NJ_BIN_DIR) + "/nightjar-ascom"))
        << "build nightjar and nightjar-ascom first";
    ::nj::test::TempDir dir;
    // Must come before nightjar starts. The image directory it names is the folder that
    // fitsFiles() scans below.
    writeNightjarSettings(dir.dir());
    Driver driver(dir.path());
    ASSERT_GT(driver.port(), 0) << driver.output();
    const Client client(driver.port());
    EXPECT_EQ(client.put("connected", "Connected=True")["ErrorNumber"], 0x407)
        << "nightjar is not running yet";
    EXPECT_EQ(client.get("connected")["Value"], false);

    // Declared after the driver and the folder, so it is stopped first, and the folder that holds
    // both output files outlives both programs.
    const auto nightjar = startNightjar(dir.path());
    // Starting up takes time, so the same request that failed above is repeated until it succeeds.
    ASSERT_TRUE(waitFor([&] {
        return client.put("connected", "Connected=True")["ErrorNumber"] == 0;
    })) << "the driver found nightjar and its simulator; nightjar said:\n"
        << readText(dir.path() / "nightjar.out");
    EXPECT_EQ(client.get("connected")["Value"], true);
    const int width = client.get("cameraxsize")["Value"].get<int>();
    const int height = client.get("cameraysize")["Value"].get<int>();
    EXPECT_GT(width, 0);
    EXPECT_EQ(client.get("imageready")["Value"], false);
    EXPECT_EQ(client.get("lastexposureduration")["ErrorNumber"], 0x40B) << "none made yet";

    // Starts as null, so the first comparison with the previous picture passes by itself; the
    // second and third rounds make it a real check.
    json previous;
    std::set<fs::path> seen;
    // Neighbouring durations differ, so a duration or file left over from the round before would
    // fail the checks.
    for (const double seconds : {0.2, 1.0, 0.5}) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(client.put("startexposure",
                             "Duration=" + std::to_string(seconds) + "&Light=True")["ErrorNumber"],
                  0);
        // From the second round on this also shows that the previous image no longer counts as
        // ready.
        EXPECT_EQ(client.get("imageready")["Value"], false) << "right after StartExposure";
        ASSERT_TRUE(waitFor([&] { return client.get("imageready")["Value"] == true; }));
        EXPECT_EQ(client.get("camerastate")["Value"], 0);
        EXPECT_NEAR(client.get("lastexposureduration")["Value"].get<double>(), seconds, 1e-9);
        EXPECT_EQ(client.get("lastexposurestarttime")["ErrorNumber"], 0);

        const json image = client.get("imagearray");
        ASSERT_EQ(image["ErrorNumber"], 0) << image["ErrorMessage"];
        ASSERT_EQ(image["Rank"], 2);
        // The outer array runs over x and the inner one over y, the same nesting as
        // FitsData::columns, which lets the two be compared directly below.
        ASSERT_EQ(image["Value"].size(), static_cast<std::size_t>(width));
        ASSERT_EQ(image["Value"][0].size(), static_cast<std::size_t>(height));

        // The one new file is this exposure's.
        std::set<fs::path> now = fitsFiles(dir.dir());
        // The difference from the files seen so far must be exactly one; the assertion also guards
        // added[0].
        std::vector<fs::path> added;
        for (const fs::path& p : now)
            if (!seen.count(p)) added.push_back(p);
        ASSERT_EQ(added.size(), 1u);
        seen = now;
        const FitsData fits = readFits(added[0]);
        EXPECT_NEAR(fits.exposure, seconds, 1e-3) << "EXPTIME is the exposure made";
        ASSERT_EQ(fits.width, width);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole images.
        EXPECT_TRUE(image["Value"] == json(fits.columns)) << "the image is that exposure's file";
        EXPECT_NE(image["Value"], previous["Value"]) << "the sky's picture changed";
        previous = image;
    }
    EXPECT_TRUE(nightjar->running());
    EXPECT_TRUE(driver.program().running());
}

}  // namespace
}  // namespace nj::ascom
