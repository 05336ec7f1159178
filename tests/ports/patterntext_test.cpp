// Line patterns as '0'/'1' texts.
#include "ports/patterntext.h"

#include <gtest/gtest.h>

namespace nj::ports {
namespace {

TEST(PatternText, ReadingShiftsInOneBitPerCharacter) {
    // Each character shifts the value left and adds its bit, and a character that is neither digit
    // counts as 0: "1x1" goes 1, 2, 5. In "100000000" the leading 1 is the ninth bit and falls
    // out, which leaves 0.
    const std::pair<const char*, int> cases[] =
        {
            {"101", 5},         {"", 0},          {"00000111", 7}, {"00110111", 55},
            {"11111111", 255},  {"1x1", 5},       {"11", 3},       {"10", 2},
            {"111111111", 255}, {"100000000", 0},  // longer texts keep their last eight bits
        };
    for (const auto& [text, value] : cases) EXPECT_EQ(patternFromText(text), value) << text;
}

TEST(PatternText, WritingInBothForms) {
    EXPECT_EQ(patternText(7, PatternForm::parallel), "00000111");
    EXPECT_EQ(patternText(0x80, PatternForm::parallel), "10000000");
    // The serial form has just the two lines of a COM port, so 7 (binary 111) is cut to its low
    // two bits.
    EXPECT_EQ(patternText(7, PatternForm::serial), "11");
    EXPECT_EQ(patternText(2, PatternForm::serial), "10");
    for (int value = 0; value < 256; ++value)
        ASSERT_EQ(
            patternFromText(patternText(static_cast<std::uint8_t>(value), PatternForm::parallel)),
            value);
}

TEST(PatternText, SwitchingBetweenLptAndComForms) {
    struct Case {
        const char* text;
        PatternForm form;
        const char* shown;
    };
    // Going to the parallel form pads on the left to eight characters, going to the serial form
    // keeps the last two. A text that is short enough for the serial form is not padded: "1" stays
    // "1".
    const Case cases[] = {
        {"00000111", PatternForm::serial, "11"},
        {"11", PatternForm::parallel, "00000011"},
        {"1", PatternForm::serial, "1"},
        {"", PatternForm::parallel, "00000000"},
        {"00001111", PatternForm::parallel, "00001111"},
        {"01", PatternForm::serial, "01"},
    };
    for (const Case& c : cases) EXPECT_EQ(convertPatternText(c.text, c.form), c.shown) << c.text;
    EXPECT_STREQ(pinsHeading(PatternForm::parallel), "Parallel port pins 98765432");
    EXPECT_STREQ(pinsHeading(PatternForm::serial), "Serial port pins RTS DTR");
}

}  // namespace
}  // namespace nj::ports
