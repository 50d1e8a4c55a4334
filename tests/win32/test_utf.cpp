// The UTF-16/UTF-8 conversions behind resource names, strings and dialog templates.
#include <gtest/gtest.h>

#include "text/utf.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf, Utf8ToUtf16AndMalformedBytes)
{
    const Utf8Case cases[] = {
        {"ascii", "Quorvel", u"Quorvel"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {"a cut sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"a stray continuation byte", "\x80z", u"\uFFFDz"},
        {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"an invalid lead byte", "\xFF", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(win32::utf8_to_utf16(c.utf8), c.utf16) << c.name;
}

TEST(Utf, Utf16ToUtf8PairsSurrogatesAndReplacesLoneOnes)
{
    EXPECT_EQ(win32::utf16_to_utf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    const char16_t lone_high[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(win32::utf16_to_utf8(std::u16string_view(lone_high, 3)), "a\xEF\xBF\xBD"
                                                                       "b");
    const char16_t lone_low_last[] = {u'a', 0xDC00};
    EXPECT_EQ(win32::utf16_to_utf8(std::u16string_view(lone_low_last, 2)), "a\xEF\xBF\xBD");

    // Little-endian bytes at an odd address: "é" then a surrogate pair.
    const std::uint8_t bytes[] = {0, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(win32::utf16le_to_utf8(bytes + 1, 3), "\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
