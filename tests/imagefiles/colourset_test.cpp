/*
 * Checks how the names of a three-file colour set are built and recognised: a colour tag goes into
 * the file name, and any tagged member leads back to the red one.
 */
#include "imagefiles/colourset.h"

#include <gtest/gtest.h>

namespace nj::imagefiles {
namespace {

TEST(ColourSet, TagGoesBeforeTheExtensionDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* red;
    } cases[] = {
        {"m42.fit", "m42(red).fit"},
        {"/data/night.1/m42.fit", "/data/night.1/m42(red).fit"},
        {"a.b.fts", "a.b(red).fts"},
        {"/data/night.1/m42", "/data/night.1/m42(red)"},  // no dot: appended
    };
    for (const Case& c : cases) EXPECT_EQ(colourSetName(c.path, redTag), c.red) << c.path;
    EXPECT_EQ(colourSetName("m42.fit", blueTag), "m42(blu).fit");
}

TEST(ColourSet, MembersOfASetAreFoundFromAnyMember) {
    struct Case {
        const char* path;
        std::optional<std::string> red;
    } cases[] = {
        {"photo(grn).fit", "photo(red).fit"},       {"photo(blu).fit", "photo(red).fit"},
        {"/x/photo(red).fit", "/x/photo(red).fit"}, {"photo.fit", std::nullopt},
        {"/sets(grn)/photo.fit", std::nullopt},  // a tag in a directory name does not count
    };
    for (const Case& c : cases) EXPECT_EQ(colourSetRedPath(c.path), c.red) << c.path;
    // The directory carries a tag too, but only the one in the file name is exchanged.
    EXPECT_EQ(colourSetMember("/a(red)/p(red).fit", greenTag), "/a(red)/p(grn).fit");
}

}  // namespace
}  // namespace nj::imagefiles
