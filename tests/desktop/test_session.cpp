#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/session.h"
#include "desktop_fixture.h"

using win32::desktop::Session;

TEST(DesktopSession, EachProcessJoinsWithANumberOfItsOwn)
{
    qtest::ScratchDesktop scratch;
    std::string why;
    auto first = Session::join(scratch.path(), &why);
    ASSERT_TRUE(first) << why;
    auto second = Session::join(scratch.path(), &why);
    ASSERT_TRUE(second) << why;
    EXPECT_EQ(first->process(), 1u);
    EXPECT_EQ(second->process(), 2u);
    EXPECT_EQ(second->handle(0x20000), 0x200020000u);
    EXPECT_EQ(first->atoms().find_or_add("UWM_X"), second->atoms().find_or_add("uwm_x"));
}

TEST(DesktopSession, NoUsableDesktopIsOneLineSayingOthersCannotReachThisOne)
{
    qtest::ScratchDesktop open_desk, damaged;
    ::chmod(open_desk.path().c_str(), 0755);
    {
        std::ofstream table(damaged.path() + "/atoms");
        table << "garbage!";
    }
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {open_desk.path(), "desktop directory " + open_desk.path() + " refused: it is open to group or others (mode 0755)"},
        {damaged.path(), "atom table " + damaged.path() + "/atoms cannot be used: it does not start as an atom table does"},
    };
    for (const Case& c : cases) {
        ::setenv("QUORVEL_DESKTOP", c.path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Session::join());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "quorvel: " + c.reason + "; other programs cannot reach this one, and its registered messages are its own\n");
        ::unsetenv("QUORVEL_DESKTOP");
    }
}
