// The argument forms of script lines and the script file reader.
#include "scripting/scriptarguments.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scripting/mountcoordinates.h"
#include "scripting/scriptcommandtable.h"
#include "scripting/scriptfile.h"
#include "tests/support/tempdir.h"

namespace nj::scripting {
namespace {

// Leading blanks are skipped and text after the digits is ignored, so "7ms" gives 7. Text that
// does not start with a number gives no value instead of 0, which lets a caller tell an unreadable
// argument from a real zero.
TEST(ScriptArguments, NumbersAreReadAfterBlanksOrNotAtAll) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12", 12},         {"  -40", -40},        {"7ms", 7},
        {"", std::nullopt}, {"ten", std::nullopt}, {" x5", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(readNumber(text), expected) << text;
    EXPECT_DOUBLE_EQ(*readReal(" 0.25"), 0.25);
    EXPECT_FALSE(readReal("half"));
}

TEST(ScriptArguments, TimeOfDayNeedsAllThreeFields) {
    const std::optional<TimeOfDay> time = readTimeOfDay("1:05:30");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->hours, 1);
    EXPECT_EQ(time->minutes, 5);
    EXPECT_EQ(time->seconds, 30);
    // Hours and minutes alone are refused; the seconds are not taken as zero.
    EXPECT_FALSE(readTimeOfDay("21:30"));
    EXPECT_FALSE(readTimeOfDay("now"));
}

TEST(ScriptArguments, AviFieldsAreSeparatedByCommas) {
    const std::optional<AviFields> fields = readAviFields("10,7.5,moon.avi");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->seconds, 10);
    EXPECT_DOUBLE_EQ(fields->framesPerSecond, 7.5);
    EXPECT_EQ(fields->path, "moon.avi");
    // The same three values separated by blanks give nothing at all, not a partly filled result.
    EXPECT_FALSE(readAviFields("10 7.5 moon.avi"));
}

// A count outside the range is moved to the nearest limit, 5000 to 999 and 0 to 1, not refused. A
// count with no name after it is refused.
TEST(ScriptArguments, StarCountIsHeldTo1To999AndNeedsABlank) {
    const std::pair<const char*, int> cases[] = {
        {"5000 s.txt", 999}, {"0 s.txt", 1}, {"16 s.txt", 16}};
    for (const auto& [text, count] : cases) {
        const std::optional<StarsAndName> request = readStarsAndName(text);
        ASSERT_TRUE(request) << text;
        EXPECT_EQ(request->count, count) << text;
        EXPECT_EQ(request->name, "s.txt");
    }
    EXPECT_FALSE(readStarsAndName("16"));
}

// The file number is changed through the argument, and only when the automatic name is used. An
// empty name and the three letters "abc" are too short and get prefix, four-digit number and
// extension; "a.fit" is kept and leaves the number at 9.
TEST(ScriptArguments, ShortNamesGetTheAutomaticNameAndMoveTheNumberOn) {
    int fileNumber = 7;
    EXPECT_EQ(scriptSaveName("", "m42-", fileNumber, "fit"), "m42-0007.fit");
    EXPECT_EQ(fileNumber, 8);
    EXPECT_EQ(scriptSaveName("abc", "m42-", fileNumber, "jpg"), "m42-0008.jpg");
    EXPECT_EQ(fileNumber, 9);
    EXPECT_EQ(scriptSaveName("a.fit", "m42-", fileNumber, "fit"), "a.fit");
    EXPECT_EQ(fileNumber, 9);
}

TEST(MountCoordinates, GotoFormsEncodeTheMountCommands) {
    // The degree character the mount commands put between degrees and minutes is the single byte
    // 223, hence the cast; it is not UTF-8.
    const std::string deg(1, static_cast<char>(223));
    const std::optional<GotoCommands> equatorial = equatorialGoto("12 34.5 N54 32");
    ASSERT_TRUE(equatorial);
    EXPECT_EQ(equatorial->first, "#:Sr 12:34.5#");
    // N becomes a plus sign and S, in either case, a minus sign; the digits are passed on as
    // written.
    EXPECT_EQ(equatorial->second, "#:Sd +54" + deg + "32#");
    EXPECT_EQ(equatorial->slew, "#:MS#");
    EXPECT_EQ(equatorialGoto("1 2.0 s05 07")->second, "#:Sd -05" + deg + "07#");

    const std::optional<GotoCommands> altAz = altAzGoto("+12 34 355 32");
    ASSERT_TRUE(altAz);
    // The alt-azimuth form uses other set commands and its own slew, MA where the equatorial form
    // sends MS.
    EXPECT_EQ(altAz->first, "#:Sa+12" + deg + "34#");
    EXPECT_EQ(altAz->second, "#:Sz355" + deg + "32#");
    EXPECT_EQ(altAz->slew, "#:MA#");

    const std::optional<GotoCommands> precise = equatorialHpGoto("12 34 56 N65 43 21");
    ASSERT_TRUE(precise);
    // The high precision form has no blank after Sr, while Sd keeps one. The strings are compared
    // byte by byte, so such details count.
    EXPECT_EQ(precise->first, "#:Sr12:34:56#");
    EXPECT_EQ(precise->second, "#:Sd +65" + deg + "43'21#");

    EXPECT_FALSE(equatorialGoto("12 34.5"));
    EXPECT_FALSE(altAzGoto("+12 34"));
    EXPECT_FALSE(equatorialHpGoto("12 34 56 N65"));
}

// The same targets as numbers, for a mount that takes coordinates.
TEST(MountCoordinates, GotoFormsCarryTheTargetAsNumbers) {
    // Each form must give decimal values beside its command text: 12 34.5 is 12 + 34.5 / 60 =
    // 12.575. The sign covers the whole value, so -05 30 is -5.5 and not -4.5.
    const struct {
        std::optional<GotoCommands> commands;
        double first, second;
    } cases[] = {
        {equatorialGoto("12 34.5 N54 32"), 12 + 34.5 / 60, 54 + 32.0 / 60},
        {equatorialGoto("1 2.0 s05 07"), 1 + 2.0 / 60, -(5 + 7.0 / 60)},
        {equatorialHpGoto("12 34 56 S65 43 21"), 12 + 34 / 60.0 + 56 / 3600.0,
         -(65 + 43 / 60.0 + 21 / 3600.0)},
        {altAzGoto("+12 34 355 32"), 12 + 34 / 60.0, 355 + 32 / 60.0},
        {altAzGoto("-05 30 010 00"), -5.5, 10.0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.commands);
        EXPECT_DOUBLE_EQ(c.commands->firstValue, c.first) << c.commands->first;
        EXPECT_DOUBLE_EQ(c.commands->secondValue, c.second) << c.commands->second;
    }
}

// Keeps the lookup independent of the table's order: if one name began another, a line could match
// both. The colon at the end does part of this work, as it keeps goto: apart from gotohpp:.
TEST(ScriptCommandTable, NoNameIsAPrefixOfAnotherAndEachHasHelp) {
    const auto commands = scriptCommands();
    for (const ScriptCommand& a : commands) {
        EXPECT_EQ(a.name.back(), ':') << a.name;
        EXPECT_FALSE(a.help.empty()) << a.name;
        for (const ScriptCommand& b : commands)
            if (&a != &b) {
                // When the other name is shorter, substr returns all of it, which cannot equal the
                // longer name. Entries are told apart by address, so the same name entered twice
                // would still fail.
                EXPECT_NE(b.name.substr(0, a.name.size()), a.name) << a.name;
            }
    }
}

TEST(ScriptFile, LinesDropTheCarriageReturnAndSplitAfter254Characters) {
    test::TempDir dir;
    const std::string path = dir.file("s.txt");
    const std::string longLine(300, 'x');
    // Binary mode writes the carriage return exactly as given. The temporary stream closes at the
    // end of the statement, so the reader finds the complete file.
    std::ofstream(path, std::ios::binary) << "waitfor:10\r\n" << longLine << "\nlast";
    ScriptFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(*file.readLine(), "waitfor:10\n");
    // Taken between two lines, so that seeking back to it later must give the long line again from
    // its start.
    const long second = file.position();
    EXPECT_EQ(file.readLine()->size(), 254u);
    // The 300 characters come as 254 and then 46; the line end goes with the second piece.
    EXPECT_EQ(*file.readLine(), std::string(46, 'x') + "\n");
    EXPECT_EQ(*file.readLine(), "last");
    EXPECT_FALSE(file.readLine());
    // Seeking has to work even after the reader has met the end of the file.
    ASSERT_TRUE(file.seek(second));
    EXPECT_EQ(file.readLine()->size(), 254u);
    EXPECT_FALSE(file.open(dir.file("missing.txt")));
}

}  // namespace
}  // namespace nj::scripting
