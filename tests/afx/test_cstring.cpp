// CString: construction, comparison, slicing, buffers and formatting.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

TEST(CString, ConstructsFromTextCountCharAndNull)
{
    EXPECT_STREQ(CString().GetString(), "");
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_STREQ(CString("abc").GetString(), "abc");
    EXPECT_STREQ(CString(static_cast<const char*>(nullptr)).GetString(), "");
    EXPECT_STREQ(CString("abcdef", 3).GetString(), "abc");
    EXPECT_STREQ(CString('x', 3).GetString(), "xxx");
    CString a("moved");
    CString b(std::move(a));
    EXPECT_STREQ(b.GetString(), "moved");
    CString c;
    c = b;
    c += "!";
    EXPECT_STREQ(b.GetString(), "moved");
    EXPECT_STREQ(c.GetString(), "moved!");
    EXPECT_EQ(c.GetLength(), 6);
    c.Empty();
    EXPECT_TRUE(c.IsEmpty());
}

TEST(CString, ComparesExactlyAndIgnoringCase)
{
    CString s("Hello");
    EXPECT_TRUE(s == "Hello");
    EXPECT_TRUE(s != "hello");
    EXPECT_TRUE("Hello" == s);
    EXPECT_LT(s.Compare("Help"), 0);
    EXPECT_GT(s.Compare("Hell"), 0);
    EXPECT_EQ(s.CompareNoCase("hELLO"), 0);
    EXPECT_NE(s.CompareNoCase("hELLO!"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_FALSE(CString("b") < CString("a"));
}

TEST(CString, SlicesAndFindsWithClampedBounds)
{
    CString s("abcdef");
    struct Case {
        CString got;
        const char* want;
    } cases[] = {
        {s.Left(2), "ab"},       {s.Left(99), "abcdef"}, {s.Left(-1), ""},     {s.Mid(2), "cdef"},
        {s.Mid(2, 2), "cd"},     {s.Mid(5, 9), "f"},     {s.Mid(9), ""},       {s.Right(2), "ef"},
        {s.Right(99), "abcdef"}, {s + "gh", "abcdefgh"}, {"<" + s, "<abcdef"}, {s + '!', "abcdef!"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got.GetString(), c.want);
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find("de"), 3);
    EXPECT_EQ(s.Find("de", 4), -1);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(CString("a.b.c").ReverseFind('.'), 3);
}

TEST(CString, BufferRoundTripsThroughCStyleWrites)
{
    CString s("old");
    char* p = s.GetBuffer(10);
    std::snprintf(p, 11, "%s", "new text");
    s.ReleaseBuffer();
    EXPECT_STREQ(s.GetString(), "new text");
    EXPECT_EQ(s.GetLength(), 8);
    p = s.GetBuffer(0);
    p[3] = 'X';
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s.GetString(), "newX");
}

TEST(CString, FormatCopiesTextArgumentsUnchanged)
{
    CString s;
    s.Format("%s", "100% %s %d");
    EXPECT_STREQ(s.GetString(), "100% %s %d");
    CString source("50%% off %n");
    s.Format("%s", source);  // a CString argument goes through as its text
    EXPECT_STREQ(s.GetString(), "50%% off %n");
    s.Format("%d-%ld-%s", -5, 7L, "x");
    EXPECT_STREQ(s.GetString(), "-5-7-x");
    s.AppendFormat("[%u]", 3u);
    EXPECT_STREQ(s.GetString(), "-5-7-x[3]");
}

TEST(CString, FormatNeverTruncates)
{
    std::string long_text(5000, 'q');
    long_text += "%end";
    CString s;
    s.Format("<%s>", long_text.c_str());
    EXPECT_EQ(s.GetLength(), static_cast<int>(long_text.size()) + 2);
    EXPECT_EQ(std::string(s.GetString()), "<" + long_text + ">");
}

TEST(CString, EditsInPlace)
{
    CString s("  a-b-a  ");
    s.Trim();
    EXPECT_STREQ(s.GetString(), "a-b-a");
    EXPECT_EQ(s.Replace("a", "xy"), 2);
    EXPECT_STREQ(s.GetString(), "xy-b-xy");
    s.MakeUpper();
    EXPECT_STREQ(s.GetString(), "XY-B-XY");
    s.Delete(0, 3);
    s.Insert(0, "<");
    EXPECT_STREQ(s.GetString(), "<B-XY");
}
