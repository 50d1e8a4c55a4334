// The framework's exceptions: their descriptions, Delete, and the standard strings they use.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

// Reads the message text of five stack-built exceptions, catches four thrown ones by pointer, and
// loads a handful of standard strings by resource number. The tests share no state. The memory and
// unsupported-operation texts are checked both ways, through GetErrorMessage and through
// LoadString, so changing either string affects two tests.
TEST(Exceptions, DescriptionsComeFromTheFrameworkStrings)
{
    CMemoryException memory;
    CNotSupportedException unsupported;
    CResourceException resource;
    CUserException user;
    CException plain;
    struct Case {
        const CException* e;
        bool has;
        const char* text;
    } cases[] = {
        {&memory, true, "Out of memory."},
        {&unsupported, true, "An unsupported operation was attempted."},
        {&resource, true, "A required resource was unavailable."},
        {&user, false, ""},
        {&plain, false, ""},
    };
    for (const Case& c : cases) {
        // The buffer and the context start with values no case expects, so an exception without a
        // description must still write an empty string and a zero context, not just return FALSE.
        char text[128] = "unchanged";
        UINT context = 77;
        EXPECT_EQ(c.e->GetErrorMessage(text, sizeof text, &context), c.has ? TRUE : FALSE) << c.text;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(context, 0u);
    }
}

TEST(Exceptions, DescriptionIsCutToTheBuffer)
{
    CMemoryException memory;
    // Five bytes hold four characters and the terminator, so "Out of memory." becomes "Out " and
    // the call still returns TRUE.
    char text[5] = "xxxx";
    EXPECT_TRUE(memory.GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "Out ");
}

TEST(Exceptions, ThrownAsPointersAndDeletedByTheCatcher)
{
    using Thrower = void (*)();
    Thrower throwers[] = {&AfxThrowNotSupportedException, &AfxThrowResourceException, &AfxThrowUserException,
                          &AfxThrowMemoryException};
    for (Thrower t : throwers) {
        CException* caught = nullptr;
        try {
            t();
        } catch (CException* e) {
            caught = e;
        }
        // The pointer is used after the catch block has ended, which works because the catcher
        // owns the exception until it calls Delete.
        ASSERT_NE(caught, nullptr);
        caught->Delete();  // frees the heap ones (a leak would fail the sanitizer build)
    }
}

TEST(FrameworkStrings, StandardPromptsAreInTheResources)
{
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {AFX_IDP_PARSE_INT, "Please enter an integer."},
        {AFX_IDP_FAILED_TO_LAUNCH_HELP, "Failed to launch help."},
        {AFX_IDP_FAILED_MEMORY_ALLOC, "Out of memory."},
        {AFX_IDP_INTERNAL_FAILURE, "Internal application error."},
        {AFX_IDS_NOT_SUPPORTED_EXCEPTION, "An unsupported operation was attempted."},
    };
    EXPECT_EQ(AFX_IDP_PARSE_INT, 61712);
    for (const Case& c : cases) {
        CString s;
        EXPECT_TRUE(s.LoadString(c.id)) << c.id;
        EXPECT_STREQ(s, c.text);
        EXPECT_GE(c.id, 61440u);
        EXPECT_LE(c.id, 62179u);
    }
    // A failed load must leave the string's old contents in place.
    CString absent("kept");
    EXPECT_FALSE(absent.LoadString(AFX_IDS_APP_TITLE)) << "the tests carry no application title";
    EXPECT_STREQ(absent, "kept");
}
