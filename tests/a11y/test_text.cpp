// Offsets as the accessibility bus counts them: characters of UTF-8 text.
#include <gtest/gtest.h>

#include "text.h"

namespace {

using qv_text::Range;
using qv_text::Unit;

TEST(AtspiText, CountsAndSlicesCharacters)
{
    const std::string s = "h\xC3\xA9llo \xE2\x82\xAC!";  // "héllo €!"
    EXPECT_EQ(qv_text::length(s), 8);
    EXPECT_EQ(qv_text::slice(s, 1, 2), "\xC3\xA9");
    EXPECT_EQ(qv_text::slice(s, 6, 100), "\xE2\x82\xAC!");
    EXPECT_EQ(qv_text::slice(s, -3, 1), "h");
    EXPECT_EQ(qv_text::slice(s, 5, 2), "");
    EXPECT_EQ(qv_text::code_point_at(s, 6), 0x20ACu);
    EXPECT_EQ(qv_text::code_point_at(s, 8), 0u);
    // Broken sequences count as one character each and read as U+FFFD.
    const std::string broken = "a\xC3" "b\xFF";
    EXPECT_EQ(qv_text::length(broken), 4);
    EXPECT_EQ(qv_text::valid_utf8(broken), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(qv_text::valid_utf8("\xE0\x80\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
}

TEST(AtspiText, UnitsAroundAnOffset)
{
    const std::string s = "one two  three";
    struct Case {
        int offset;
        Unit unit;
        int where;
        Range expected;
    } cases[] = {
        {0, Unit::character, 0, {0, 1}},
        {4, Unit::character, -1, {3, 4}},
        {14, Unit::character, 0, {14, 14}},
        {1, Unit::word, 0, {0, 4}},
        {5, Unit::word, 0, {4, 9}},
        {8, Unit::word, 0, {4, 9}},  // the spaces after a word go with it
        {9, Unit::word, 0, {9, 14}},
        {5, Unit::word, -1, {0, 4}},
        {5, Unit::word, 1, {9, 14}},
        {1, Unit::word, -1, {0, 0}},
        {10, Unit::word, 1, {14, 14}},
        {3, Unit::all, 0, {0, 14}},
        {3, Unit::all, 1, {14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << static_cast<int>(c.unit) << " " << c.where);
        Range r = qv_text::unit_around(s, c.offset, c.unit, c.where);
        EXPECT_EQ(r.start, c.expected.start);
        EXPECT_EQ(r.end, c.expected.end);
    }
    EXPECT_EQ(qv_text::unit_of_boundary(0), Unit::character);
    EXPECT_EQ(qv_text::unit_of_boundary(2), Unit::word);
    EXPECT_EQ(qv_text::unit_of_boundary(5), Unit::all);
    EXPECT_EQ(qv_text::unit_of_granularity(1), Unit::word);
    EXPECT_EQ(qv_text::unit_of_granularity(3), Unit::all);
}

}  // namespace
