// The integer rule of the data exchange, as a table of texts.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

namespace {

struct Accepted {
    const char* text;
    LONG value;
};

const Accepted kAccepted[] = {
    {"42", 42},
    {" 42 ", 42},
    {"+7", 7},
    {"-7", -7},
    {"007", 7},
    {"010", 10},
    {"-0", 0},
    {"\t5", 5},
    {"\n\v\f\r 8", 8},
    {"12abc", 12},
    {"3.9", 3},
    {"0x1F", 0},
    {"5 6", 5},
    {"2147483647", 2147483647},
    // Past the 32-bit range the digits wrap modulo 2^32, without any message.
    {"2147483648", -2147483647 - 1},
    {"-2147483648", -2147483647 - 1},
    {"-2147483649", 2147483647},
    {"4294967296", 0},
    {"4294967297", 1},
    {"99999999999", 1215752191},
};

const char* const kRejected[] = {"", "   ", "-", "+", "- 5", "+ 5", "abc", "x12", "--5", "+-5", ".5"};

}  // namespace

TEST(DdxIntegerRule, AcceptsAndWraps)
{
    for (const Accepted& c : kAccepted) {
        LONG value = 12345;
        EXPECT_TRUE(afx_detail::parse_int32(c.text, value)) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(DdxIntegerRule, RejectsTextWithoutADigitAfterTheSign)
{
    for (const char* text : kRejected) {
        LONG value = 12345;
        EXPECT_FALSE(afx_detail::parse_int32(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, 12345) << "a rejected text leaves the value alone";
    }
}

TEST(DdxIntegerRule, UnsignedFormRejectsAMinusSign)
{
    UINT value = 9;
    EXPECT_TRUE(afx_detail::parse_uint32(" +4294967295", value));
    EXPECT_EQ(value, 4294967295u);
    EXPECT_FALSE(afx_detail::parse_uint32("-1", value));
    EXPECT_EQ(value, 4294967295u);
}
