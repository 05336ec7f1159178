/*
 * Pins down the layout of single 80-column header cards and the padding that brings headers and
 * data to whole 2880-byte records.
 */
#include "imagefiles/fitscard.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

using test::card;

TEST(FitsCard, ValueGoesFromColumn11AndKeepsTheTemplateComment) {
    const FitsCard c("EXPTIME =                      / exposure time in secs",
                     printfText("%20.3lf", 12.5));
    EXPECT_EQ(c.text(), card("EXPTIME =               12.500 / exposure time in secs"));
}

TEST(FitsCard, TerminatorAndNulsBecomeSpacesAndTextIsCutAt80) {
    FitsCard c("ABCDEFGHIJKLMNOP");
    // Columns count from 1: x, NUL and y land in columns 3 to 5, and the terminator blanks the F
    // in column 6.
    c.put(3, std::string("x\0y", 3));
    EXPECT_EQ(c.text(), card("ABx y GHIJKLMNOP"));

    const std::string longText(100, 'Q');
    const FitsCard cut(longText);
    EXPECT_EQ(cut.text(), std::string(80, 'Q'));
    // Columns 75 to 80 leave room for six characters; the rest is dropped.
    EXPECT_EQ(FitsCard("X", longText, 75).text(), card("X").substr(0, 74) + "QQQQQQ");
}

TEST(FitsCard, ReplaceSpacesStopsAtTheEndOfTheText) {
    FitsCard c("OBJECT  = 'M 42 test'");
    // Column 12 is the first one after the opening quote, and the blanks behind the closing quote
    // stay blank.
    c.replaceSpaces(12, '_');
    EXPECT_EQ(c.text(), card("OBJECT  = 'M_42_test'"));
}

TEST(FitsCard, HeaderAndDataFillWholeRecords) {
    std::string header;
    appendFitsCard(header, FitsCard("END"));
    padFitsHeader(header);
    EXPECT_EQ(header.size(), 2880u);
    EXPECT_EQ(header, card("END") + std::string(35 * 80, ' '));

    struct Case {
        std::size_t bytes, padding;
    } cases[] = {{0, 0}, {120, 2760}, {2880, 0}, {2881, 2879}};
    for (const Case& c : cases) EXPECT_EQ(fitsDataPadding(c.bytes), c.padding) << c.bytes;
}

}  // namespace
}  // namespace nj::imagefiles
