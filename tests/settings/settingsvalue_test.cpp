/*
 * Checks the text form of settings values from both sides. Values of the five forms are encoded,
 * decoded by their own form and compared bit for bit, while malformed texts must decode to
 * nothing. The names of the forms must also read back to the same form. The samples lean on limits
 * and awkward bytes, where a text form is most easily lossy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/settings/settingsvalue.h"

namespace nj::app::settings {
namespace {

// The 256 characters include zero, the quote, the backslash and the newline, so a zero byte must
// not end the text early.
std::string everyByte() {
    std::string text;
    for (int i = 0; i < 256; ++i) text += static_cast<char>(i);
    return text;
}

Bytes everyByteValue() {
    Bytes bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

// Bitwise equality, so that -0.0 and 0.0 differ.
bool sameValue(const Value& a, const Value& b) {
    // Values of different forms are unequal even when their numbers agree, so an integer 0 is not
    // a real 0.0.
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        // Two NaNs count as equal whatever their bits, since their payload need not survive the
        // text; a plain == would reject them.
        return std::memcmp(x, &y, sizeof y) == 0 || (std::isnan(*x) && std::isnan(y));
    }
    if (const auto* x = std::get_if<float>(&a)) {
        const float y = std::get<float>(b);
        return std::memcmp(x, &y, sizeof y) == 0 || (std::isnan(*x) && std::isnan(y));
    }
    return a == b;
}

TEST(SettingsValue, EveryFormRoundTripsExactly) {
    const Value cases[] = {
        std::int32_t{0},
        std::int32_t{-1},
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        0.1,
        -0.0,
        95.0,
        1.0 / 3.0,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        0.1f,
        std::numeric_limits<float>::min(),
        -std::numeric_limits<float>::max(),
        std::string(),
        std::string("C:\\images\\\"m42\"\\"),
        std::string("line one\nline two\r\n\ttab"),
        std::string("Caf\xc3\xa9 \xe2\x98\x85 \xff\xfe"),
        everyByte(),
        Bytes{},
        everyByteValue(),
    };
    for (const auto& value : cases) {
        const std::string text = encodeValue(value);
        SCOPED_TRACE(text);
        // Raw newlines occur in several samples, so the encoder has to escape them.
        EXPECT_EQ(text.find('\n'), std::string::npos) << "a value must stay on one line";
        const auto back = decodeValue(formOf(value), text);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(sameValue(value, *back));
    }
}

TEST(SettingsValue, RejectsTextsThatAreNotValues) {
    // 2147483648 is one above the largest std::int32_t, so it must be refused and not wrapped to a
    // negative number.
    const std::pair<ValueForm, const char*> cases[] = {
        {ValueForm::integer, ""},           {ValueForm::integer, "12x"},
        {ValueForm::integer, "2147483648"}, {ValueForm::integer, " 5"},
        {ValueForm::real, "1.5.2"},         {ValueForm::real, ""},
        {ValueForm::single, "abc"},         {ValueForm::text, "unquoted"},
        {ValueForm::text, "\"open"},        {ValueForm::text, "\"bad \\q escape\""},
        {ValueForm::text, "\"cut \\x4\""},  {ValueForm::text, "\"inner \" quote\""},
        {ValueForm::binary, "abc"},         {ValueForm::binary, "zz"},
    };
    for (const auto& [form, text] : cases) {
        EXPECT_FALSE(decodeValue(form, text).has_value()) << formName(form) << " " << text;
    }
}

TEST(SettingsValue, FormNamesReadBack) {
    // The forms are taken to be numbered 0 to 4; a sixth form would need a higher bound here to be
    // covered.
    for (int i = 0; i < 5; ++i) {
        const auto form = static_cast<ValueForm>(i);
        EXPECT_EQ(parseFormName(formName(form)), form);
    }
    EXPECT_FALSE(parseFormName("dword").has_value());
}

}  // namespace
}  // namespace nj::app::settings
