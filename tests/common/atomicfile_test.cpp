/*
 * Checks atomic file replacement against real files in a scratch directory, by reading content,
 * permission bits and directory listings back from disk. Data goes either through the one-call
 * writeFileAtomically or through an AtomicFile that is written and then committed; leaving its
 * scope without a commit must leave the target as it was. The sorted listing at the end of a test
 * is what exposes a forgotten temporary, so each test works in a TempDir of its own. Removal of
 * temporaries left by other processes is covered by the same kind of listing.
 */
#include "common/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/endedpid.h"
#include "tests/support/tempdir.h"

namespace nj::common {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, so the callers compare
// with text that is not empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed before the function returns. An existing
// file is truncated in place and keeps its mode.
void writePlain(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The mask keeps the set-id and sticky bits beside the nine permission bits. A failed stat gives
// 0, which matches none of the modes expected here; a symlink is followed to its target.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Directory order is unspecified, hence the sort. Names starting with a dot are listed too, so
// hidden temporaries cannot go unnoticed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AtomicFile, ReplacesTheContentAndKeepsTheModeOfTheReplacedFile) {
    test::TempDir dir;
    // The last value is 0644. Each mode lets the owner write, because the next round opens the
    // same file again with writePlain.
    for (unsigned mode : {0600u, 0640u, 0444u | 0200u}) {
        const std::string path = dir.file("kept.cfg");
        // Longer than the new text, so an overwrite in place without truncation would leave a tail
        // that the comparison catches.
        writePlain(path, "old content that is longer");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path, "new"));
        EXPECT_EQ(readAll(path), "new");
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    }
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"kept.cfg"});
}

TEST(AtomicFile, NewFileGetsTheUsualModeAndALinkedTargetIsReplacedWhereItPoints) {
    test::TempDir dir;
    // The umask belongs to the whole process. It is fixed here so that the result is known, 0666
    // without 022 being 0644, and put back for the other tests.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(writeFileAtomically(dir.file("new.txt"), "x"));
    ::umask(mask);
    EXPECT_EQ(modeOf(dir.file("new.txt")), 0644u);

    writePlain(dir.file("real.txt"), "old");
    fs::create_symlink(dir.file("real.txt"), dir.file("link.txt"));
    ASSERT_TRUE(writeFileAtomically(dir.file("link.txt"), "via link"));
    // A rename onto the link's own name would turn the link into a regular file, so both the link
    // and the content behind it are checked.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readAll(dir.file("real.txt")), "via link");
}

TEST(AtomicFile, FailureLeavesTheTargetAndNoTemporary) {
    test::TempDir dir;
    const std::string path = dir.file("a.txt");
    writePlain(path, "old");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("half"));
        // Data written but not committed must not be visible under the target's name.
        EXPECT_EQ(readAll(path), "old");
    }  // never committed
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a.txt"});

    EXPECT_FALSE(writeFileAtomically(dir.file("no/such/dir/b.txt"), "x"));
    // The reason has to survive in errno until the call has returned, whatever cleaning up the
    // failure needs.
    EXPECT_EQ(errno, ENOENT);
}

// Uncached writes of every alignment, mixed with ordinary ones: whatever
// does not suit the page-cache bypass is written as write() does.
TEST(AtomicFile, UncachedWritesKeepEveryByteWhateverTheirAlignment) {
    constexpr std::size_t block = AtomicFile::uncachedAlignment;
    // A piece's position in the file is not stored; it is the sum of the sizes before it. With
    // {false, 0, 100} first, the next piece starts at 100 in the file although its memory is
    // aligned.
    struct Piece {
        bool uncached;
        std::size_t offset, size;  // in an aligned buffer
    };
    const struct Case {
        const char* what;
        std::vector<Piece> pieces;
    } cases[] = {
        {"whole blocks, then a tail", {{true, 0, 3 * block}, {false, 0, 100}}},
        {"after an ordinary block", {{false, 0, block}, {true, block, 2 * block}}},
        {"a part block", {{true, 0, block + 10}}},
        {"from no boundary in memory", {{true, 1, 2 * block}}},
        {"at no boundary in the file", {{false, 0, 100}, {true, 0, 2 * block}}},
        {"uncached again after a tail", {{true, 0, block}, {false, 0, 7}, {true, block, block}}},
    };
    test::TempDir dir;
    // aligned_alloc wants a size that is a multiple of the alignment, and its memory has to go
    // back through free, hence the deleter.
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
        static_cast<unsigned char*>(std::aligned_alloc(block, 5 * block)), &std::free);
    // i * 7 alone repeats every 256 bytes; the i / 251 term breaks that, so data from a wrong
    // offset shows. Byte 0 is 0, while byte 256 is 1.
    for (std::size_t i = 0; i < 5 * block; ++i)
        buffer.get()[i] = static_cast<unsigned char>(i * 7 + i / 251);
    for (const Case& c : cases) {
        const std::string path = dir.file("big.fit");
        writePlain(path, "old");
        std::string expected;
        {
            AtomicFile file(path);
            ASSERT_TRUE(file.isOpen());
            for (const Piece& piece : c.pieces) {
                const unsigned char* data = buffer.get() + piece.offset;
                ASSERT_TRUE(piece.uncached ? file.writeUncached(data, piece.size)
                                           : file.write(data, piece.size))
                    << c.what;
                expected.append(reinterpret_cast<const char*>(data), piece.size);
            }
            ASSERT_TRUE(file.commit()) << c.what;
        }
        EXPECT_EQ(readAll(path), expected) << c.what;
    }
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"big.fit"});
}

TEST(AtomicFile, StaleTemporariesOfEndedProcessesAreRemoved) {
    test::TempDir dir;
    // Whether a temporary is stale hangs on the process id in its name, so the lists below use one
    // id that has ended and one that surely runs, the test's own.
    const std::string dead = std::to_string(test::endedPid());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {
        ".nightjar-" + dead + "-3.part", ".nightjar-" + dead + "-7.avi.part",
        ".nightjar-" + dead + "-8.ser.part", "tempgrab.bmp.tmp" + dead};
    // Names that differ in one respect from a removable one: a live process, a sequence that is no
    // number, an empty extension between two dots, or no process id.
    const std::vector<std::string> kept = {
        ".nightjar-" + alive + "-1.part",  // being written by a running process
        ".nightjar-1-0.part",              // pid 1 always runs
        ".nightjar-" + dead + "-x.part",   // not our naming
        ".nightjar-" + dead + "-2..part",
        ".nightjar-" + alive + "-5.avi.part",
        "image.fit.part",
        "night-000.fit",
        "tempgrab.bmp",
    };
    for (const auto& name : stale) writePlain(dir.file(name), "x");
    for (const auto& name : kept) writePlain(dir.file(name), "x");
    // A link of our naming is left alone, and so is what it points to.
    fs::create_symlink(dir.file("night-000.fit"), dir.file(".nightjar-" + dead + "-4.part"));

    // The result counts the removed files, one for each entry of the stale list.
    EXPECT_EQ(removeStaleTemporaries(dir.path().string()), 4);
    std::vector<std::string> expected = kept;
    expected.push_back(".nightjar-" + dead + "-4.part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(dir.path()), expected);
    // A directory that does not exist counts as nothing removed.
    EXPECT_EQ(removeStaleTemporaries(dir.file("missing")), 0);
}

TEST(AtomicFile, WithoutReplacingACommitNeverTakesAnExistingName) {
    test::TempDir dir;
    const std::string path = dir.file("m42_000.fit");
    {
        // Opening succeeds while the name is free; whether it is taken is decided at the commit,
        // which is why the file written in between is noticed.
        AtomicFile file(path, {.replaceExisting = false});
        ASSERT_TRUE(file.write("new"));
        writePlain(path, "taken meanwhile");  // another writer got there first
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), EEXIST);
    }
    EXPECT_EQ(readAll(path), "taken meanwhile");

    AtomicFile free(dir.file("m42_001.fit"), {.replaceExisting = false, .tag = ".fit"});
    ASSERT_TRUE(free.write("frame"));
    ASSERT_TRUE(free.commit());
    EXPECT_EQ(readAll(dir.file("m42_001.fit")), "frame");
    // The second AtomicFile is still in scope, so its temporary name must be gone after the commit
    // itself and not only after destruction.
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"m42_000.fit", "m42_001.fit"}));
}

TEST(AtomicFile, AForcedModeHoldsWhateverTheReplacedFileAllowed) {
    test::TempDir dir;
    const std::string path = dir.file("settings.conf");
    writePlain(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Without forceMode the 0644 of the replaced file would be kept, as the first test shows for
    // ordinary replacement.
    AtomicFile file(path, {.mode = 0600, .forceMode = true});
    ASSERT_TRUE(file.write("secret"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(modeOf(path), 0600u);
}

}  // namespace
}  // namespace nj::common
