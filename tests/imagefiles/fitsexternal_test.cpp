// Our files read back by independent FITS readers: CFITSIO and astropy.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/fits16.h"
#include "imagefiles/fitsreader.h"
#include "imagefiles/fitswriter.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

constexpr const char* python = "/usr/bin/python3";

// The remainder lies between 0 and 200002, so the values run from -100000 to 100002 and pass the
// 16-bit range at both ends. Neighbours differ widely, for example sample(0, 0) = -100000 and
// sample(1, 0) = -92081, so a shifted row or column shows up.
std::int32_t sample(int x, int y) {
    return (x * 7919 + y * 104729) % 200003 - 100000;
}

class FitsExternalTest : public test::FitsTest {
  protected:
    // The base class has to go first, as it creates the directory that file() points into. The
    // value put into the first user card is the one astropy later finds under OBSERVER.
    void SetUp() override {
        test::FitsTest::SetUp();
        image = test::makeImage(width, height, sample);
        image.meta.objectName = "M 42";
        image.meta.skyCoordinates = {true, 1.0, 0.0, 1e-5, 1e-5, 0};
        image.meta.fitsUserCards[0].value = "Jane Doe";
    }

    // NAXIS and pixels as CFITSIO sees them; its first row is our bottom row.
    void readWithCfitsio(const std::string& path, std::vector<long long>& pixels, long axes[2]) {
        // CFITSIO calls do nothing once status holds an error, so the steps after the opening need
        // no checks of their own and one look at the end covers them all.
        fitsfile* fits = nullptr;
        int status = 0;
        ASSERT_EQ(fits_open_file(&fits, path.c_str(), READONLY, &status), 0) << status;
        int naxis = 0;
        fits_get_img_dim(fits, &naxis, &status);
        EXPECT_EQ(naxis, 2);
        fits_get_img_size(fits, 2, axes, &status);
        pixels.assign(static_cast<std::size_t>(axes[0] * axes[1]), 0);
        int anyNull = 0;
        // Reading starts at element 1, as CFITSIO counts from one. Asking for TLONGLONG makes it
        // convert either file's pixel type into the same buffer, and the null pointer switches off
        // the check for undefined pixels.
        fits_read_img(fits, TLONGLONG, 1, static_cast<LONGLONG>(pixels.size()), nullptr,
                      pixels.data(), &anyNull, &status);
        fits_close_file(fits, &status);
        EXPECT_EQ(status, 0);
    }

    // Width and height differ, so swapped axes cannot pass unnoticed.
    static constexpr int width = 37;
    static constexpr int height = 23;
    imagefiles::WorkingImage image;
};

TEST_F(FitsExternalTest, CfitsioReadsOur32And16BitFiles) {
    ASSERT_TRUE(saveFitsImage(image, file("a32.fit"), {}, host));
    ASSERT_TRUE(saveFits16Script(image, file("a16.fit"), host).saved);

    for (const char* name : {"a32.fit", "a16.fit"}) {
        std::vector<long long> pixels;
        long axes[2] = {};
        readWithCfitsio(file(name), pixels, axes);
        ASSERT_EQ(axes[0], width) << name;
        ASSERT_EQ(axes[1], height) << name;
        const bool sixteen = std::string(name) == "a16.fit";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::int32_t expected = sample(x, y);
                // Saturated above; below -32768 only the low 16 bits are kept.
                if (sixteen) expected = static_cast<std::int16_t>(std::min(expected, 32767));
                // The rows are turned over: our top row y = 0 is the file's last, starting at
                // element 22 x 37 = 814.
                ASSERT_EQ(pixels[static_cast<std::size_t>(height - 1 - y) * width + x], expected)
                    << name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(FitsExternalTest, AstropyReadsOur32BitFile) {
    ASSERT_TRUE(std::filesystem::exists(python))
        << python << " is missing: install python3-astropy (scripts/install-deps.sh)";
    ASSERT_TRUE(saveFitsImage(image, file("astro.fit"), {}, host));

    // Prints a single line of fields parted by spaces. The observer's space is replaced here to
    // keep the name one field; OBJECT needs no such step, because the file itself already holds
    // M_42 for "M 42".
    const std::string script =
        "import sys\n"
        "from astropy.io import fits\n"
        "with fits.open(sys.argv[1]) as f:\n"
        "    d = f[0].data\n"
        "    h = f[0].header\n"
        "    print(d.shape[1], d.shape[0], int(d.astype('int64').sum()), int(d[0, 0]),"
        " int(d[-1, -1]), h['OBJECT'], h['OBSERVER'].replace(' ', '_'))\n";
    test::writeAll(file("check.py"), script);
    // Error output goes to a file of its own, so the first line in the pipe is the script's result
    // and the failure message below can quote what went wrong.
    const std::string command = std::string(python) + " " + file("check.py") + " " +
                                file("astro.fit") + " 2>" + file("stderr.txt");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool gotLine = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose waits for the program and returns a wait status, not an exit code, hence the two
    // macros in the check below.
    const int status = pclose(pipe);
    ASSERT_TRUE(gotLine && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "astropy could not read the file (is python3-astropy installed?): "
        << test::readAll(file("stderr.txt"));

    long long sum = 0;
    for (std::int32_t v : image.planeRed) sum += v;
    // The last two numbers are corner pixels. d[0, 0] is the file's first row, so it is our bottom
    // left, sample(0, 22); d[-1, -1] is our top right, sample(36, 0).
    const std::string expected = std::to_string(width) + " " + std::to_string(height) + " " +
                                 std::to_string(sum) + " " + std::to_string(sample(0, height - 1)) +
                                 " " + std::to_string(sample(width - 1, 0)) + " M_42 Jane_Doe\n";
    EXPECT_EQ(std::string(line), expected);
}

// A program's whole answer: its exit status and what it printed.
struct CommandRun {
    // Stays -1 when the program could not be started or did not end by itself, for instance when a
    // signal stopped it.
    int status = -1;
    std::string output;
};

// Error output is merged into the text so that a failed run explains itself. The pipe is read to
// its end before pclose, so a program with much to say is neither blocked nor cut off.
CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// User cards that name the file's own keywords (a settings file edited by
// hand; the dialog refuses them) are left out, so astropy opens the file
// with its real size and fitsverify finds no error in it.
TEST_F(FitsExternalTest, UserCardsWithTheFilesOwnKeywordsAreLeftOut) {
    constexpr const char* fitsverify = "/usr/bin/fitsverify";
    ASSERT_TRUE(std::filesystem::exists(python))
        << python << " is missing: install python3-astropy (scripts/install-deps.sh)";
    ASSERT_TRUE(std::filesystem::exists(fitsverify))
        << fitsverify << " is missing: install fitsverify (scripts/install-deps.sh)";
    image.meta.exposureSeconds = 5;
    // NAXIS1, END and EXPTIME belong to the file, so OBSERVER is the only one of the four that may
    // come through.
    image.meta.fitsUserCards = {
        {{"NAXIS1", "5"}, {"END", "x"}, {"EXPTIME", "9"}, {"OBSERVER", "Ann"}}};
    ASSERT_TRUE(saveFitsImage(image, file("cards.fit"), {}, host));

    test::writeAll(file("cards.py"),
                   "import sys\n"
                   "from astropy.io import fits\n"
                   "with fits.open(sys.argv[1]) as f:\n"
                   "    h = f[0].header\n"
                   "    print(f[0].data.shape[1], h['NAXIS1'], h['EXPTIME'], h['OBSERVER'],"
                   " list(h.keys()).count('EXPTIME'))\n");
    const CommandRun astropy =
        runCommand(std::string(python) + " " + file("cards.py") + " " + file("cards.fit"));
    ASSERT_EQ(astropy.status, 0) << astropy.output;
    // Both widths must be the true 37 and not the card's 5. The exposure is the 5 s from the
    // metadata rather than 9, and the count of 1 shows that EXPTIME was not written twice.
    EXPECT_EQ(astropy.output, std::to_string(width) + " " + std::to_string(width) + " 5.0 Ann 1\n");

    const CommandRun verify = runCommand(std::string(fitsverify) + " -q " + file("cards.fit"));
    // The sky cards' old forms (EPOCH, CRTYPE) are warned about, not errors.
    EXPECT_NE(verify.output.find(" warnings and 0 errors"), std::string::npos) << verify.output;
}

// A name from outside (the external-control text) may hold a quote or be
// longer than a card: the OBJECT card stays a valid FITS string that CFITSIO
// reads, and our reader gives the same name back.
TEST_F(FitsExternalTest, ObjectNamesWithQuotesOrGreatLengthStayValidCards) {
    // Longer than any card can take: 80 columns less 10 for the keyword and "= " leave 70, and the
    // two enclosing quotes leave 68 characters.
    const std::string longName(100, 'n');
    const struct {
        std::string name;
        std::string read;
    } cases[] = {
        {"Barnard's Loop", "Barnard's_Loop"},
        {"M42'", "M42'"},
        {longName, longName.substr(0, 68)},
    };
    for (const auto& c : cases) {
        // Each round saves over the same object.fit. The space in the first name comes back as an
        // underscore, while the quotes, doubled inside the card, come back single.
        image.meta.objectName = c.name;
        ASSERT_TRUE(saveFitsImage(image, file("object.fit"), {}, host));

        fitsfile* fits = nullptr;
        int status = 0;
        char value[FLEN_VALUE] = {};
        fits_open_file(&fits, file("object.fit").c_str(), READONLY, &status);
        fits_read_key(fits, TSTRING, "OBJECT", value, nullptr, &status);
        fits_close_file(fits, &status);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(std::string(value), c.read) << c.name;

        WorkingImage back;
        // Our own reader has to undo the doubled quotes in the same way as CFITSIO.
        ASSERT_TRUE(readFitsFile(back, file("object.fit"), host, host));
        EXPECT_EQ(back.meta.objectName, c.read);
    }
}

}  // namespace
}  // namespace nj::imagefiles
