#pragma once
// Helpers shared by the FITS tests: a fresh directory per test, whole-file
// reads and writes, and 80-column cards made from literal texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagefiles/workingimage.h"
#include "tests/support/testhost.h"

namespace nj::imagefiles::test {

inline std::string card(std::string text) {
    text.resize(80, ' ');
    return text;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A monochrome image whose pixel (x, y) is value(x, y).
template <class F>
imagefiles::WorkingImage makeImage(int width, int height, F value) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.planeRed.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.planeRed[y * width + x] = value(x, y);
    return image;
}

class FitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nj-fits-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // Names in the directory, to see that no temporary file is left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;
    nj::test::TestHost host;
};

}  // namespace nj::imagefiles::test
