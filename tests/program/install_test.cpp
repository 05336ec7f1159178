// An install into a fresh prefix, as a user makes it: the installed programs
// find their bundled files and manual there, the desktop entry is valid, and
// the manual's links lead to pages that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "tests/program/programrun.h"
#include "tests/support/tempdir.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// Installs the build once into a temporary prefix and lets the tests examine that single copy. The
// suite setup runs the install and keeps its result, and the setup before each test stops it with
// the install's output if that failed. The tests then look at the files, run the installed program
// and read what its help text says it found, and follow the manual's links. They share the prefix,
// so a test that needs a different layout makes its own directory.
constexpr int installLimitMs = 120000;

class InstallTest : public testing::Test {
  protected:
    // Runs once before the first test, as an install is too slow to repeat for each. The prefix
    // and the result are therefore static, and the exit code is checked later, in SetUp, so that
    // the manifest is put back even after a failed install.
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        // The install rewrites the build's list of installed files, which
        // the user's uninstall reads: it is put back as it was.
        const fs::path manifest = fs::path(NJ_BINARY_DIR) / "install_manifest.txt";
        const bool hadManifest = fs::exists(manifest);
        const std::string kept = hadManifest ? readText(manifest.string()) : std::string();
        install_ = new ProgramRun(runProgram(
            NJ_CMAKE_COMMAND, {"--install", NJ_BINARY_DIR, "--prefix", prefix_->path().string()},
            installLimitMs));
        // A build folder that had no manifest must not gain one, as it would list files in a
        // prefix that is soon gone.
        if (hadManifest)
            std::ofstream(manifest, std::ios::binary | std::ios::trunc) << kept;
        else
            fs::remove(manifest);
    }
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
    }
    void SetUp() override { ASSERT_EQ(install_->exitCode, 0) << install_->out << install_->err; }

    static fs::path installed(const std::string& relative) { return prefix_->path() / relative; }

    static TempDir* prefix_;
    static ProgramRun* install_;
};

TempDir* InstallTest::prefix_ = nullptr;
ProgramRun* InstallTest::install_ = nullptr;

TEST_F(InstallTest, PutsEachFileInItsUsualPlace) {
    for (const char* file :
         {"bin/nightjar", "bin/nightjar-ascom", "bin/njstarter", "share/nightjar/welcome.txt",
          "share/nightjar/ding.wav", "share/doc/nightjar/index.html",
          "share/doc/nightjar/manual.css", "share/applications/nightjar.desktop",
          "share/icons/hicolor/scalable/apps/nightjar.svg", "share/nightjar/matrices/RGGB.mix",
          "share/nightjar/matrices/GRBG.mix", "share/nightjar/matrices/GBRG.mix",
          "share/nightjar/matrices/BGGR.mix", NJ_INSTALLED_CAMERA_LIBRARY})
        EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
    // Being a regular file says nothing about being runnable, so the owner's execute bit is
    // checked separately.
    for (const char* program : {"bin/nightjar", "bin/nightjar-ascom", "bin/njstarter"})
        EXPECT_TRUE((fs::status(installed(program)).permissions() & fs::perms::owner_exec) !=
                    fs::perms::none)
            << program;
}

TEST_F(InstallTest, InstalledProgramFindsItsInstalledFiles) {
    const ProgramRun run = runProgram(installed("bin/nightjar").string(), {"--help"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The temporary directory may be reached through a symbolic link; the canonical path is the
    // one to compare with the resolved paths in the output.
    const fs::path root = fs::canonical(prefix_->path());
    EXPECT_NE(run.out.find((root / "share/nightjar/welcome.txt").string()), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find((root / "share/nightjar/ding.wav").string()), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find((root / "share/doc/nightjar/index.html").string()), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find((root / "share/nightjar/matrices/RGGB.mix").string()), std::string::npos)
        << run.out;
    // The camera library is loaded from the prefix's own library folder.
    EXPECT_NE(run.out.find("camera library " + (root / NJ_INSTALLED_CAMERA_LIBRARY).string()),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
    // The source and build folders exist on this machine, so a program that fell back on them
    // would seem to work here and fail for a user. Neither path may appear in the output.
    EXPECT_EQ(run.out.find(NJ_SOURCE_DIR), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(NJ_BINARY_DIR), std::string::npos) << run.out;
}

TEST_F(InstallTest, ProgramWithoutItsFilesSaysItFoundNone) {
    // The program alone, away from any share/ folder and the source tree.
    TempDir alone;
    fs::create_directories(alone.path() / "bin");
    const fs::path program = alone.path() / "bin/nightjar";
    fs::copy_file(installed("bin/nightjar"), program);
    const ProgramRun run = runProgram(program.string(), {"--help"});
    // Missing files are no error for the help text: the program still has to exit with 0 and list
    // them as not found.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the part from this heading on is searched. Without the heading, substr throws and the
    // test fails.
    const std::string found = run.out.substr(run.out.find("Bundled files:"));
    for (const char* line : {"welcome text   not found", "sound          not found",
                             "manual         not found", "camera library not found"})
        EXPECT_NE(found.find(line), std::string::npos) << found;
}

TEST_F(InstallTest, DesktopEntryIsValid) {
    const ProgramRun run = runProgram(NJ_DESKTOP_FILE_VALIDATE,
                                      {installed("share/applications/nightjar.desktop").string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(run.out + run.err, "");  // no warnings or hints either
}

// Every relative link (href or src) of a page, without its #part.
std::set<std::string> linkedFiles(const std::string& html) {
    // The first group stops at a quote, a # or a colon, and only a # or the closing quote may
    // follow it. So setup.html#ports gives setup.html, while a link with a scheme, such as
    // mailto:, does not match at all. A bare #part matches with an empty group and is skipped
    // below.
    static const std::regex link(R"re((?:href|src)="([^"#:]*)(#[^"]*)?")re");
    std::set<std::string> files;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it)
        if ((*it)[1].length() > 0) files.insert((*it)[1].str());
    return files;
}

TEST_F(InstallTest, ManualPagesLinkOnlyToPagesThatExist) {
    const fs::path manual = installed("share/doc/nightjar");
    int pages = 0;
    std::set<std::string> reached;
    for (const fs::directory_entry& entry : fs::directory_iterator(manual)) {
        if (entry.path().extension() != ".html") continue;
        ++pages;
        for (const std::string& file : linkedFiles(readText(entry.path().string()))) {
            // Links are resolved against the manual's folder, which is right for each page because
            // the loop takes pages from that folder only.
            EXPECT_TRUE(fs::is_regular_file(manual / file))
                << entry.path().filename() << " links to " << file;
            reached.insert(file);
        }
    }
    // With no pages found, the loops would check nothing and the test would pass.
    EXPECT_GT(pages, 1);
    // Every page can be reached from another one.
    for (const fs::directory_entry& entry : fs::directory_iterator(manual)) {
        // The index is where a reader starts, so it needs no link leading to it.
        if (entry.path().extension() == ".html" && entry.path().filename() != "index.html") {
            // Names are compared as text, so a page counts as reached only when a link gives its
            // bare file name.
            EXPECT_TRUE(reached.count(entry.path().filename().string()))
                << entry.path().filename() << " is linked from no page";
        }
    }
}

}  // namespace
}  // namespace nj::test
