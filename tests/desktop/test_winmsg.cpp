#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "desktop/handle.h"
#include "desktop_fixture.h"
#include "fake_windows.h"
#include "peer_process.h"
#include "shell.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class WinmsgTest : public testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<qtest::PeerProcess>(scratch.path());
        ASSERT_NE(peer->process(), 0u);
    }
    ToolRun winmsg(const std::string& args, const std::string& desktop = "")
    {
        const std::string err_file = scratch.path() + "/stderr.txt";
        const std::string command = "QUORVEL_DESKTOP=" + qtest::shell_quote(desktop.empty() ? scratch.path() : desktop) +
                                    " " + qtest::shell_quote(QUORVEL_WINMSG) + " " + args + " 2>" +
                                    qtest::shell_quote(err_file);
        qtest::CommandRun run = qtest::run_command(command);
        std::ifstream in(err_file);
        std::stringstream err;
        err << in.rdbuf();
        return {run.status, run.out, err.str()};
    }
    std::string dialog_handle() const
    {
        std::ostringstream out;
        out << "0x" << std::hex << win32::desktop::make_handle(peer->process(), qtest::kDialog);
        return out.str();
    }

    qtest::ScratchDesktop scratch;
    std::unique_ptr<qtest::PeerProcess> peer;
};

int lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST_F(WinmsgTest, DrivesTheDialogAsAnotherProgram)
{
    struct Step {
        std::string args;
        std::string out;
    };
    const Step steps[] = {
        {"check Quorvel 1001", "0\n"},
        {"send Quorvel UWM_ON_CLICK_SHOW_BUTTON", "0\n"},
        {"check Quorvel 1001", "1\n"},
        {"set-text Quorvel 1003 12", ""},
        {"set-text Quorvel 1004 'hello there'", ""},
        {"click Quorvel 1002", ""},
        {"text Quorvel 1006", "12\n"},
        {"text Quorvel 1007", "hello there\n"},
        {"check class:#32770 1005", "1\n"},
        {"text Quorvel", "Quorvel\n"},
        {"text QUORVEL", "Quorvel\n"},
        {"text " + dialog_handle(), "Quorvel\n"},
        {"text class:otherclass", "Other window\n"},
        {"post Quorvel QTEST_SUM 40 2", ""},
        {"send Quorvel qtest_last_posted", "42\n"},
        {"send Quorvel QTEST_SUM -5 0x10 --timeout 1000", "11\n"},
        {"send Quorvel WM_GETTEXTLENGTH", "7\n"},
        {"send Quorvel 0x0E", "7\n"},
        {"send Quorvel BM_GETCHECK", "0\n"},
    };
    for (const Step& s : steps) {
        ToolRun run = winmsg(s.args);
        EXPECT_EQ(run.status, 0) << s.args << ": " << run.err;
        EXPECT_EQ(run.out, s.out) << s.args;
        EXPECT_EQ(run.err, "") << s.args;
    }
    ToolRun list = winmsg("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, dialog_handle() + "\t" + std::to_string(peer->pid()) + "\t#32770\tQuorvel\n" + "0x" +
                            [&] { std::ostringstream o; o << std::hex << win32::desktop::make_handle(peer->process(), qtest::kOther); return o.str(); }() +
                            "\t" + std::to_string(peer->pid()) + "\tOtherClass\tOther window\n");
}

TEST_F(WinmsgTest, FailuresEndInTheirStatusWithOneLineSayingWhy)
{
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"text Nobody", 1, "no window \"Nobody\" on the desktop"},
        {"check Quorvel 4242", 1, "window \"Quorvel\" has no control 4242"},
        {"text 0x7777700020000", 1, "no window \"0x7777700020000\""},
        {"click class:Nothing 1002", 1, "no window \"class:Nothing\""},
        {"send Quorvel 0xC4 0 4096", 2, "carries an address"},
        {"post Quorvel WM_SETTEXT 0 4096", 2, "carries an address"},
        {"send Quorvel QTEST_HANG --timeout 300", 3, "no answer before the timeout"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        ToolRun run = winmsg(c.args);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(run.err.rfind("winmsg: ", 0), 0u) << c.args;
        if (c.status != 2) {
            EXPECT_EQ(lines(run.err), 1) << c.args << ": " << run.err;
        }
        EXPECT_LT(ms, 3000) << c.args;
    }
}

TEST_F(WinmsgTest, TimeoutEndsOnTime)
{
    const auto start = std::chrono::steady_clock::now();
    ToolRun run = winmsg("send Quorvel QTEST_HANG --timeout 400");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 3);
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 2000);
}

TEST_F(WinmsgTest, PeerThatDiesInTheSendIsStatusThree)
{
    ToolRun run = winmsg("send Quorvel QTEST_DIE --timeout 0");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "winmsg: message 49154: the window's process went away\n");
}

TEST_F(WinmsgTest, BadUsageIsStatusTwoWithTheUsage)
{
    const char* cases[] = {
        "",
        "frobnicate Quorvel",
        "send Quorvel",
        "send Quorvel WM_CLOSE 1 2 3",
        "send Quorvel WM_CLOSE abc",
        "send Quorvel WM_CLOSE 1 99999999999999999999",
        "send Quorvel -3",
        "check Quorvel x12",
        "set-text Quorvel 1003",
        "text 0xZZ",
        "list --timeout",
        "list --timeout -1",
        "list extra",
    };
    for (const char* args : cases) {
        ToolRun run = winmsg(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err.rfind("winmsg: ", 0), 0u) << args << ": " << run.err;
        EXPECT_NE(run.err.find("usage: winmsg"), std::string::npos) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

TEST_F(WinmsgTest, HelpDocumentsCommandsFormsAndStatuses)
{
    ToolRun run = winmsg("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* part : {"list", "send WINDOW MESSAGE [WPARAM [LPARAM]]", "post", "text WINDOW [ID]",
                             "set-text WINDOW ID TEXT", "click WINDOW ID", "check WINDOW ID", "class:NAME", "0x...",
                             "--timeout MS", "registered", "0 done", "1 no such window", "2 bad usage", "3 no answer",
                             "4 no usable desktop", "QUORVEL_DESKTOP"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

TEST_F(WinmsgTest, UnusableDesktopOrTableIsStatusFour)
{
    qtest::ScratchDesktop open_desk;
    ::chmod(open_desk.path().c_str(), 0755);
    ToolRun run = winmsg("list", open_desk.path());
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "quorvel: desktop directory " + open_desk.path() + " refused: it is open to group or others (mode 0755)\n");

    qtest::ScratchDesktop damaged;
    {
        std::ofstream table(damaged.path() + "/atoms");
        table << "garbage";
    }
    run = winmsg("send 0x100020000 SOME_NAME", damaged.path());
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("atoms cannot be used: it does not start as an atom table does"), std::string::npos) << run.err;

    run = winmsg("send Quorvel " + std::string(256, 'N'));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("cannot register message"), std::string::npos) << run.err;
}
