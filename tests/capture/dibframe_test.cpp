/*
 * Checks readDibFile and writeDibFile on real files in a temporary directory. The read tests start
 * from bytes that RawDib lays out by hand, while the round-trip and scratch file tests write a
 * patternFrame and read it back. A frame in memory holds packed rows with the bottom row first,
 * whereas rows in the file are padded to a multiple of four bytes. The refusal cases damage a good
 * 5 x 2 file in one way apiece and expect a failure status with no pixels.
 */
#include "imagefiles/dibframe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

namespace fs = std::filesystem;

// Gives each test a directory of its own, so tests that count directory entries see just the files
// they made.
class DibFileTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nj-dib-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so the string must be writable and
        // holds the real name afterwards. A failed assertion here keeps the test body from
        // running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed cleanup cannot turn a
        // passing test into a failing one.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const char* name = "tempgrab.bmp") const { return (dir_ / name).string(); }
    // Replaces any earlier content of the file. The stream closes on return, so a reader called
    // next sees all the bytes.
    void writeBytes(const std::string& to, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(to, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path dir_;
};

// Stores v with the lowest byte first, the order used in bitmap headers: 40 becomes 28 00 00 00 in
// hex. The vector must already reach at + 3, since nothing is grown here.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// A file laid out by hand, independent of the writer under test.
struct RawDib {
    std::int32_t width = 5;
    // A negative height means that the top row comes first in the file.
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint8_t> afterHeader;  // masks or colour table
    std::vector<std::uint8_t> pixelData;    // exactly as it lies in the file

    // Builds the 14-byte file header and the 40-byte info header, 54 bytes together, then appends
    // the masks or colour table and the pixel data unchanged. Fields are not checked against each
    // other, which lets a test declare a size that the data does not have.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b(54, 0);
        b[0] = 'B';
        b[1] = 'M';
        // The pixel data begins after whatever follows the header: 12 bytes of masks move it from
        // 54 to 66.
        const std::uint32_t offBits = 54 + std::uint32_t(afterHeader.size());
        put32(b, 2, offBits + std::uint32_t(pixelData.size()));
        put32(b, 10, offBits);
        put32(b, 14, 40);
        // The cast keeps the bit pattern of a negative number, so a height of -2 is stored as FE
        // FF FF FF.
        put32(b, 18, std::uint32_t(width));
        put32(b, 22, std::uint32_t(height));
        b[26] = 1;
        b[28] = std::uint8_t(bits);
        b[29] = std::uint8_t(bits >> 8);
        put32(b, 30, compression);
        put32(b, 34, std::uint32_t(pixelData.size()));
        put32(b, 46, coloursUsed);
        b.insert(b.end(), afterHeader.begin(), afterHeader.end());
        b.insert(b.end(), pixelData.begin(), pixelData.end());
        return b;
    }
};

// 5 pixels of 3 bytes make 15-byte rows, padded to 16 in the file.
RawDib paddedFiveByTwo() {
    RawDib raw;
    for (int r = 0; r < 2; ++r) {
        // Row 0 holds 0 to 14 and row 1 holds 100 to 114, so a value tells both its row and its
        // place.
        for (int i = 0; i < 15; ++i) raw.pixelData.push_back(std::uint8_t(r * 100 + i));
        raw.pixelData.push_back(0xEE);  // padding
    }
    return raw;
}

TEST_F(DibFileTest, RemovesRowPaddingOfTheFile) {
    writeBytes(path(), paddedFiveByTwo().bytes());
    const DibReadResult result = readDibFile(path());
    ASSERT_EQ(result.status, DibReadStatus::ok);
    const DibFrame& f = result.frame;
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.height, 2);
    EXPECT_EQ(f.bitsPerPixel, 24);
    // The file carries 32 bytes of pixel data; without one padding byte per row 30 remain, and row
    // r starts at r * 15.
    ASSERT_EQ(f.pixels.size(), 30u);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 15; ++i) EXPECT_EQ(f.pixels[r * 15 + i], r * 100 + i);
    }
}

TEST_F(DibFileTest, TopDownFileIsFlippedToBottomUp) {
    RawDib raw = paddedFiveByTwo();
    // The bytes stay the same and just the sign changes, so the expected order is the reverse of
    // the bottom-up case while the reported height is positive.
    raw.height = -2;
    writeBytes(path(), raw.bytes());
    const DibReadResult result = readDibFile(path());
    ASSERT_EQ(result.status, DibReadStatus::ok);
    EXPECT_EQ(result.frame.height, 2);
    EXPECT_EQ(result.frame.pixels[0], 100);  // the file's last row is the bottom one
    EXPECT_EQ(result.frame.pixels[15], 0);
}

// Masks that spell out 5-5-5 are reported as compression 0. Decoding relies on this, because a
// 16-bit frame with compression 3 is taken as 5-6-5.
TEST_F(DibFileTest, FiveFiveFiveBitFieldsReadAsPlainSixteenBit) {
    RawDib raw;
    raw.width = 2;
    raw.height = 1;
    raw.bits = 16;
    raw.compression = 3;
    raw.afterHeader.assign(12, 0);
    put32(raw.afterHeader, 0, 0x7C00);
    put32(raw.afterHeader, 4, 0x03E0);
    put32(raw.afterHeader, 8, 0x001F);
    // Two pixels of two bytes fill a four-byte row exactly, so no padding is needed.
    raw.pixelData = {1, 2, 3, 4};
    writeBytes(path(), raw.bytes());
    DibReadResult result = readDibFile(path());
    ASSERT_EQ(result.status, DibReadStatus::ok);
    EXPECT_EQ(result.frame.compression, 0u);

    put32(raw.afterHeader, 0, 0x0F00);  // a layout the decoder does not know
    writeBytes(path(), raw.bytes());
    EXPECT_EQ(readDibFile(path()).status, DibReadStatus::unsupported);
}

// Makes a frame with packed rows and a repeatable byte pattern. The colour table is filled for 256
// colours alone; an 8-bit frame with 0 colours keeps it empty and stands for grey.
DibFrame patternFrame(int width, int height, int bits, std::uint32_t compression,
                      std::uint32_t colours) {
    DibFrame f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = bits;
    f.compression = compression;
    f.coloursUsed = colours;
    if (colours == 256) {
        for (int i = 0; i < 256; ++i) {
            f.colourTable.push_back(
                {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), 0});
        }
    }
    // The product is taken in size_t before dividing by 8: 3 x 3 pixels of 16 bits give 144 bits,
    // or 18 bytes.
    f.pixels.resize(std::size_t(width) * height * bits / 8);
    // i * 7 alone would repeat every 256 bytes; the slow i / 13 term shifts each repetition, so
    // displaced data does not match by chance.
    for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = std::uint8_t(i * 7 + i / 13);
    return f;
}

struct RoundTripCase {
    int width, height, bits;
    std::uint32_t compression, colours;
    // 54 bytes of headers, plus 1024 for a table of 256 four-byte entries or 12 for three masks.
    std::size_t headerBytes;  // everything before the pixel data
};

class DibRoundTrip : public DibFileTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(DibRoundTrip, WritesPaddedRowsAndReadsTheSameFrame) {
    const RoundTripCase c = GetParam();
    const DibFrame frame = patternFrame(c.width, c.height, c.bits, c.compression, c.colours);
    ASSERT_TRUE(writeDibFile(path(), frame));

    const std::size_t rowBytes = std::size_t(c.width) * c.bits / 8;
    // Rounds each row up to a multiple of four: 642 pixels of 3 bytes are 1926, stored as 1928, so
    // three rows and the header make 5838 bytes.
    EXPECT_EQ(fs::file_size(path()), c.headerBytes + ((rowBytes + 3) / 4 * 4) * c.height);
    const DibReadResult result = readDibFile(path());
    ASSERT_EQ(result.status, DibReadStatus::ok);
    EXPECT_EQ(result.frame.width, c.width);
    EXPECT_EQ(result.frame.height, c.height);
    EXPECT_EQ(result.frame.bitsPerPixel, c.bits);
    EXPECT_EQ(result.frame.compression, c.compression);
    EXPECT_EQ(result.frame.coloursUsed, c.colours);
    // The 7 x 3 grey case has 1024 bytes of table in the file, yet it must come back with an empty
    // table and 0 colours, just as it was given.
    EXPECT_EQ(result.frame.colourTable, frame.colourTable);
    EXPECT_EQ(result.frame.pixels, frame.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DibRoundTrip,
    testing::Values(RoundTripCase{642, 3, 24, 0, 0, 54}, RoundTripCase{5, 2, 8, 0, 256, 54 + 1024},
                    RoundTripCase{7, 3, 8, 0, 0, 54 + 1024}, RoundTripCase{3, 3, 16, 3, 0, 54 + 12},
                    RoundTripCase{3, 2, 16, 0, 0, 54}, RoundTripCase{3, 2, 32, 0, 0, 54}));

TEST_F(DibFileTest, WriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(writeDibFile(path(), patternFrame(4, 4, 24, 0, 0)));
    // The second frame is smaller and has another depth, so reading a width of 2 proves that the
    // first one is gone.
    ASSERT_TRUE(writeDibFile(path(), patternFrame(2, 1, 8, 0, 0)));
    EXPECT_EQ(readDibFile(path()).frame.width, 2);
    // One entry in the directory means that the target is there and nothing lies beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    DibFrame wrongSize = patternFrame(4, 4, 24, 0, 0);
    // With one byte missing the pixels no longer match the declared size. The write must fail
    // before it harms the existing file, which still reads with width 2.
    wrongSize.pixels.pop_back();
    EXPECT_FALSE(writeDibFile(path(), wrongSize));
    EXPECT_EQ(readDibFile(path()).frame.width, 2);
}

// Write system calls this process has made so far.
long writeCalls() {
    // The file consists of pairs of a key with a colon and a number. If it cannot be opened the
    // loop does not start and -1 tells the caller that no count is available.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

// The scratch file is rewritten every frame: in place (the same file, no
// rename) and in one write call, padded rows or not.
TEST_F(DibFileTest, ScratchFileIsWrittenInPlaceInOneCall) {
    if (writeCalls() < 0) GTEST_SKIP() << "no write count in /proc/self/io";
    ASSERT_TRUE(writeDibFile(path(), patternFrame(1000, 800, 24, 0, 0)));
    // The inode number of this first, largest file is the baseline: a file put in its place by a
    // rename would have a different one.
    struct stat before {};
    ASSERT_EQ(::stat(path().c_str(), &before), 0);
    // Rows of 640 pixels take 1920 bytes and need no padding, while rows of 642 take 1926 and are
    // padded to 1928, so both ways of writing are covered.
    for (const DibFrame& frame :
         {patternFrame(640, 480, 24, 0, 0), patternFrame(642, 3, 24, 0, 0)}) {
        // Taken directly before the write, since the count covers the whole process and other
        // output in between would be included.
        const long calls = writeCalls();
        ASSERT_TRUE(writeDibFile(path(), frame));
        EXPECT_EQ(writeCalls() - calls, 1) << frame.width;
        struct stat after {};
        ASSERT_EQ(::stat(path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << frame.width;
        // Nothing of the larger earlier frame is left at the end.
        EXPECT_EQ(static_cast<std::size_t>(after.st_size),
                  54 + (frame.width * 3 + 3) / 4 * 4 * std::size_t(frame.height));
        EXPECT_EQ(readDibFile(path()).frame.pixels, frame.pixels) << frame.width;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Links planted where the scratch file (or a temporary of it) goes never
// redirect the frame into another file.
TEST_F(DibFileTest, PlantedLinksAreNotWrittenThrough) {
    const std::string victim = path("victim.txt");
    writeBytes(victim, {'k', 'e', 'p', 't'});
    // The link has the target's name followed by .tmp and the process id. The write must succeed
    // regardless, and the victim must keep its 4 bytes.
    fs::create_symlink(victim, path() + ".tmp" + std::to_string(::getpid()));
    EXPECT_TRUE(writeDibFile(path(), patternFrame(4, 4, 24, 0, 0)));
    EXPECT_EQ(fs::file_size(victim), 4u);

    // The regular file has to go first, because a symlink cannot be created under a name that
    // exists.
    fs::remove(path());
    fs::create_symlink(victim, path());
    // With a link at the target itself the write is refused, and both the link and the file behind
    // it stay as they were.
    EXPECT_FALSE(writeDibFile(path(), patternFrame(4, 4, 24, 0, 0)));
    EXPECT_EQ(fs::file_size(victim), 4u);
    EXPECT_TRUE(fs::is_symlink(path()));
}

struct Refusal {
    const char* name;
    // Changes the layout in the first argument, or fills the second with finished bytes when the
    // damage lies outside the fields of RawDib.
    void (*damage)(RawDib&, std::vector<std::uint8_t>&);
    DibReadStatus status;
};

class DibRefusal : public DibFileTest, public testing::WithParamInterface<Refusal> {};

TEST_P(DibRefusal, RefusesDamagedOrHostileFiles) {
    RawDib raw = paddedFiveByTwo();
    std::vector<std::uint8_t> bytes;
    GetParam().damage(raw, bytes);
    // Empty bytes mean that only the layout was changed, so the file is built now, after the
    // damage.
    if (bytes.empty()) bytes = raw.bytes();
    writeBytes(path(), bytes);
    const DibReadResult result = readDibFile(path());
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_TRUE(result.frame.pixels.empty());
}

// Sizes that are readable but exceed the data count as truncated: 60000 rows of 16 bytes need
// 960000 bytes where 32 exist. Sizes that make no sense count as unsupported, among them
// INT32_MIN, whose positive counterpart does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Files, DibRefusal,
    testing::Values(
        Refusal{"LastRowCut", [](RawDib& r, auto&) { r.pixelData.resize(20); },
                DibReadStatus::truncated},
        Refusal{"HugeHeightSmallFile", [](RawDib& r, auto&) { r.height = 60000; },
                DibReadStatus::truncated},
        Refusal{"HugeWidth", [](RawDib& r, auto&) { r.width = 0x7FFFFFFF; },
                DibReadStatus::unsupported},
        Refusal{"ZeroWidth", [](RawDib& r, auto&) { r.width = 0; }, DibReadStatus::unsupported},
        Refusal{"NegativeWidth", [](RawDib& r, auto&) { r.width = -5; },
                DibReadStatus::unsupported},
        Refusal{"ZeroHeight", [](RawDib& r, auto&) { r.height = 0; }, DibReadStatus::unsupported},
        Refusal{"MostNegativeHeight", [](RawDib& r, auto&) { r.height = INT32_MIN; },
                DibReadStatus::unsupported},
        Refusal{"FourBits", [](RawDib& r, auto&) { r.bits = 4; }, DibReadStatus::unsupported},
        Refusal{"RunLength", [](RawDib& r, auto&) { r.compression = 1; },
                DibReadStatus::unsupported},
        Refusal{"ColourTableCut",
                [](RawDib& r, auto&) {
                    // 256 entries need 1024 bytes but 500 follow the header, and without pixel
                    // data the file ends inside the table.
                    r.bits = 8;
                    r.coloursUsed = 256;
                    r.afterHeader.assign(500, 0);
                    r.pixelData.clear();
                },
                DibReadStatus::truncated},
        Refusal{"NotABitmap", [](RawDib& r, auto& b) { (b = r.bytes())[0] = 'X'; },
                DibReadStatus::unsupported},
        Refusal{"HeaderCut", [](RawDib& r, auto& b) { (b = r.bytes()).resize(30); },
                DibReadStatus::truncated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DibFileTest, MissingFileIsReported) {
    EXPECT_EQ(readDibFile(path("absent.bmp")).status, DibReadStatus::missing);
}

}  // namespace
}  // namespace nj::capture
