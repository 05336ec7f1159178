/*
 * Checks user-defined FITS cards at three stages: the check that names a problem, the quoting of a
 * value, and the finished file as CFITSIO reads it. The first stage refuses a bad card with a
 * message, whereas the later ones must cope with whatever reaches them: overlong values are cut
 * and unusable keywords are left out. So a card that was never checked still cannot spoil the
 * file.
 */
#include "imagefiles/fitsusercards.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>

#include "imagefiles/fitswriter.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

TEST(FitsUserCards, CardsAReaderWouldRefuseAreNamed) {
    // Exactly as long as a value may be, so adding a single character tips it over the limit.
    const std::string longest(fitsUserValueLength, 'x');
    struct Case {
        // A null problem means that the card is accepted. Keywords of the file itself are refused,
        // and NAXIS counts with digits after it (NAXIS1, NAXIS12) but not with a letter (NAXISX).
        // Length is measured after quotes are doubled: half the limit in quotes still fits, but a
        // value of full length that ends in a quote is one column too long. Characters outside
        // printable ASCII are refused, be it a tab or the two bytes of a UTF-8 letter.
        imagefiles::FitsUserCard card;
        const char* problem;  // the start of the message, or nullptr
    } cases[] = {
        {{"OBSERVER", "Ann Ray"}, nullptr},
        {{"DATE-OB", "x"}, nullptr},
        {{"NAXIS", ""}, nullptr},  // no value: never written
        {{"NAXISX", "x"}, nullptr},
        {{"COMMENT", "kept"}, nullptr},
        {{"DATE-OBS", "x"}, "The keyword [DATE-OBS] cannot be a card of your own"},
        {{"NAXIS1", "5"}, "The keyword [NAXIS1] cannot be a card of your own"},
        {{"NAXIS12", "5"}, "The keyword [NAXIS12] cannot be a card of your own"},
        {{"END", "x"}, "The keyword [END] cannot be a card of your own"},
        {{"SIMPLE", "F"}, "The keyword [SIMPLE] cannot be a card of your own"},
        {{"BITPIX", "8"}, "The keyword [BITPIX] cannot be a card of your own"},
        {{"BZERO", "1"}, "The keyword [BZERO] cannot be a card of your own"},
        {{"BSCALE", "2"}, "The keyword [BSCALE] cannot be a card of your own"},
        {{"EXTEND", "T"}, "The keyword [EXTEND] cannot be a card of your own"},
        {{"EXPTIME", "9"}, "The keyword [EXPTIME] cannot be a card of your own"},
        {{"OBJECT", "M1"}, "The keyword [OBJECT] cannot be a card of your own"},
        {{"CRVAL1", "0"}, "The keyword [CRVAL1] cannot be a card of your own"},
        {{"BYTESWAP", "T"}, "The keyword [BYTESWAP] cannot be a card of your own"},
        {{"MY_KEY1", longest}, nullptr},
        {{"X", std::string(fitsUserValueLength / 2, '\'')}, nullptr},
        {{"observer", ""}, nullptr},  // never written
        {{"observer", "Ann"}, "The keyword [observer] cannot"},
        {{"OBS ERV", "Ann"}, "The keyword [OBS ERV] cannot"},
        {{"A.B", "Ann"}, "The keyword [A.B] cannot"},
        {{"", "Ann"}, "The keyword [] cannot"},
        {{"OBSERVER", longest + "x"}, "The value of [OBSERVER] is too long"},
        {{"OBSERVER", longest.substr(1) + "'"}, "The value of [OBSERVER] is too long"},
        {{"OBSERVER", "M\xC3\xBCller"}, "The value of [OBSERVER] holds characters"},
        {{"OBSERVER", "a\tb"}, "The value of [OBSERVER] holds characters"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem =
            fitsUserCardProblem(c.card.keyword, c.card.value);
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.card.keyword << " = " << c.card.value;
        } else {
            // Has to be an ASSERT, since the next line looks into the optional.
            ASSERT_TRUE(problem) << c.card.keyword << " = " << c.card.value;
            EXPECT_TRUE(problem->starts_with(c.problem)) << *problem;
        }
    }
}

TEST(FitsUserCards, QuotedValuesDoubleQuotesAndStayOnTheCard) {
    // With 67 characters before it, a doubled quote would need columns 68 and 69 of the 68 there
    // are. It is dropped whole, since half of it would read as the end of the string. Plain text
    // is simply cut, 70 characters to 68, and a tab becomes "?".
    const std::string x67(67, 'x');
    struct Case {
        std::string value, quoted;
    } cases[] = {
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {std::string(70, 'x'), "'" + std::string(68, 'x') + "'"},
        {x67 + "'", "'" + x67 + "'"},  // a doubled quote is never split
        {"a\tb", "'a?b'"},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedFitsValue(c.value), c.quoted) << c.value;
}

class FitsUserCardFileTest : public test::FitsTest {};

// Values a user may type, and a keyword edited into the settings by hand,
// still give a file CFITSIO opens and reads the values of.
TEST_F(FitsUserCardFileTest, CfitsioReadsQuotedAndLongValues) {
    FitsHeaderInfo info;
    // These cards go straight to the writer without the check above. The lower-case keyword must
    // vanish, and the 80 letters must shrink to the 68 that fit between the quotes.
    info.meta.fitsUserCards = {{{"OBSERVER", "O'Brien"},
                                {"TELESCOP", std::string(80, 'T')},
                                {"instrume", "kept out"},
                                {"COMMENT", "x"}}};
    const std::int32_t pixel = 5;
    ASSERT_EQ(writeFits32(&pixel, 1, 1, file("u.fit"), info, host), FitsWriteResult::Written);
    // FITS headers are laid out in blocks of 2880 bytes, which is 36 cards of 80 columns; this
    // takes the first one.
    const std::string header = test::readAll(file("u.fit")).substr(0, 2880);
    EXPECT_EQ(header.find("instrume"), std::string::npos);

    fitsfile* fits = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_file(&fits, file("u.fit").c_str(), READONLY, &status), 0) << status;
    char value[FLEN_VALUE] = {};
    fits_read_key(fits, TSTRING, "OBSERVER", value, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(value, "O'Brien");
    fits_read_key(fits, TSTRING, "TELESCOP", value, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(value), std::string(68, 'T'));
    long long read = 0;
    int anyNull = 0;
    // The pixel lies behind the header, so getting the 5 back shows that the odd cards did not
    // upset the header's layout or where the data begins.
    fits_read_img(fits, TLONGLONG, 1, 1, nullptr, &read, &anyNull, &status);
    fits_close_file(fits, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, 5);
}

}  // namespace
}  // namespace nj::imagefiles
