// The classic "Desc (*.ext)|*.ext||" filters as Qt name filters.
#include <gtest/gtest.h>

#include "app/qt/filefilter.h"

namespace nj::qt {
namespace {

TEST(FileFilter, ClassicFiltersBecomeQtFilters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Fits Files (*.fit)|*.fit||", "Fits Files (*.fit)"},
        {"Config Files (*.cfg)|*.cfg||", "Config Files (*.cfg)"},
        // A description without a pattern gets the pattern appended.
        {"*.txt|*.txt||", "*.txt (*.txt)"},
        // Several patterns of one filter: ';' becomes a blank.
        {"Fits files (*.fts;*.fit)|*.fts;*.fit||", "Fits files (*.fts *.fit)"},
        // Several filters.
        {"Fits (*.fit)|*.fit|Bitmaps (*.bmp)|*.bmp||", "Fits (*.fit);;Bitmaps (*.bmp)"},
        // Parentheses inside a pattern, which Qt cannot parse.
        {"Fits Files red separation (*(red).fit)|*(red).fit||",
         "Fits Files red separation (*?red?.fit)"},
        // The pattern field decides, not the description's own parentheses.
        {"RAW Matrix Files (*.mix)|*.mix||", "RAW Matrix Files (*.mix)"},
        {"Avi (*.avi)|*.avi", "Avi (*.avi)"},
        {"", ""},
        {"||", ""},
    };
    for (const auto& [classic, qt] : cases) EXPECT_EQ(qtFilterString(classic), qt) << classic;
}

TEST(FileFilter, DefaultExtensionOnlyWhenMissing) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/data/m42", "fit", "/data/m42.fit"},  {"/data/m42.fts", "fit", "/data/m42.fts"},
        {"/data/m42", ".cfg", "/data/m42.cfg"}, {"/data.d/m42", "fit", "/data.d/m42.fit"},
        {"/data/m42", "", "/data/m42"},         {"", "fit", ""},
    };
    for (const auto& [path, extension, expected] : cases)
        EXPECT_EQ(withDefaultExtension(path, extension), expected) << path;
}

}  // namespace
}  // namespace nj::qt
