// The real program, driven from another program of its desktop: Quorvel in a real window on a
// private Xvfb server, with a desktop directory of the test's own, and winmsg as the other
// program that finds the dialog, sends and posts it messages and reads its controls.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "resource.h"
#include "shell.h"
#include "xvfb_session.h"

namespace {

const std::string kExe = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kWinmsg = QUORVEL_WINMSG;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class DrivenFromWinmsg : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<qtest::XvfbSession>(1024, 768);
        if (!x_->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x_->why();
        char root[] = "/tmp/quorvel-driven-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        root_ = root;
        desktop_ = root_ + "/desktop";
        std::filesystem::create_directory(root_ + "/home");
        launch();
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }

    void launch()
    {
        const std::string err = root_ + "/quorvel.err";
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setenv("DISPLAY", x_->display().c_str(), 1);
            unsetenv("QUORVEL_DISPLAY");
            setenv("QUORVEL_DESKTOP", desktop_.c_str(), 1);
            setenv("HOME", (root_ + "/home").c_str(), 1);
            if (FILE* f = std::freopen(err.c_str(), "w", stderr); !f)
                _exit(126);
            execl(kExe.c_str(), "Quorvel", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The dialog is on the desktop once winmsg can find it.
        for (int i = 0; i < 200; ++i) {
            if (winmsg("check Quorvel 1001").status == 0)
                break;
            ASSERT_TRUE(running()) << "the program ended: " << read(err);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        dialog_ = handle_of_dialog();
        ASSERT_FALSE(dialog_.empty()) << "no dialog on the desktop: " << winmsg("list").out;
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ToolRun winmsg(const std::string& args) const
    {
        const std::string err = root_ + "/winmsg.err";
        const std::string command = "QUORVEL_DESKTOP=" + qtest::shell_quote(desktop_) + " " + qtest::shell_quote(kWinmsg) +
                                    " " + args + " 2>" + qtest::shell_quote(err);
        qtest::CommandRun run = qtest::run_command(command);
        return {run.status, run.out, read(err)};
    }

    // What winmsg prints for one query, without the line's end; the test fails when it fails.
    std::string ask(const std::string& args) const
    {
        ToolRun run = winmsg(args);
        EXPECT_EQ(run.status, 0) << "winmsg " << args << ": " << run.err;
        if (!run.out.empty() && run.out.back() == '\n')
            run.out.pop_back();
        return run.out;
    }

    // The handles of the program's top-level windows, front to back, as `winmsg list` gives them.
    std::vector<std::string> top_levels() const
    {
        std::vector<std::string> handles;
        std::istringstream lines(winmsg("list").out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string handle, pid;
            fields >> handle >> pid;
            if (pid == std::to_string(pid_))
                handles.push_back(handle);
        }
        return handles;
    }

    std::string handle_of_dialog() const
    {
        auto handles = top_levels();
        return handles.size() == 1 ? handles[0] : "";
    }

    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::unique_ptr<qtest::XvfbSession> x_;
    std::string root_, desktop_, dialog_;
    pid_t pid_ = -1;
};

// The program registered the name at start-up; winmsg registers it in its own process, in
// either case, and gets the same number, which ticks the box as the dialog's own button does.
class RegisteredByAnotherProgram : public DrivenFromWinmsg, public ::testing::WithParamInterface<const char*> {};

TEST_P(RegisteredByAnotherProgram, TicksTheFirstBox)
{
    const std::string box = "Quorvel " + std::to_string(IDC_CHK_MSG_OK);
    EXPECT_EQ(ask("check " + box), "0");
    EXPECT_EQ(ask("send Quorvel " + std::string(GetParam())), "0") << "the handler's result";
    EXPECT_EQ(ask("check " + box), "1");
    EXPECT_EQ(ask("check Quorvel " + std::to_string(IDC_CHK_PARAMS_MSG_OK)), "0");
    EXPECT_TRUE(running());
}

INSTANTIATE_TEST_SUITE_P(AnyCase, RegisteredByAnotherProgram,
                         ::testing::Values("UWM_ON_CLICK_SHOW_BUTTON", "uwm_on_click_show_button",
                                           "Uwm_On_Click_Show_Button"));

TEST_F(DrivenFromWinmsg, FieldsSetFromOutsideGoThroughTheSecondButton)
{
    EXPECT_EQ(ask("set-text Quorvel " + std::to_string(IDC_EDIT_WPARAM) + " 12"), "");
    EXPECT_EQ(ask("set-text Quorvel " + std::to_string(IDC_EDIT_LPARAM) + " hello"), "");
    EXPECT_EQ(ask("click Quorvel " + std::to_string(IDC_BTN_CALL_MSG_PARAMS)), "");
    EXPECT_EQ(ask("text Quorvel " + std::to_string(IDC_EDIT_IN_WPARAM)), "12");
    EXPECT_EQ(ask("text Quorvel " + std::to_string(IDC_EDIT_IN_LPARAM)), "hello");
    EXPECT_EQ(ask("check Quorvel " + std::to_string(IDC_CHK_PARAMS_MSG_OK)), "1");
    EXPECT_EQ(ask("text Quorvel"), "Quorvel") << "the dialog's own caption";
    EXPECT_TRUE(running());
}

// Numbers that would be the payload's addresses if the dialog had sent them: from another
// process they are only numbers, and the handler takes nothing from them.
TEST_F(DrivenFromWinmsg, TheParametersMessageWithJunkValuesChangesNothing)
{
    const char* junk[] = {"1 0xdeadbeef", "0 0", "0xdeadbeef 1", "-1 -1"};
    for (const char* values : junk) {
        ToolRun run = winmsg(std::string("post Quorvel UWM_CALL_MSG_WITH_PARAMETERS ") + values);
        EXPECT_EQ(run.status, 0) << values << ": " << run.err;
    }
    // Posts are taken in order: once this one has ticked the first box, the junk went before it.
    ASSERT_EQ(winmsg("post Quorvel UWM_ON_CLICK_SHOW_BUTTON").status, 0);
    std::string ticked;
    for (int i = 0; i < 100 && (ticked = ask("check Quorvel " + std::to_string(IDC_CHK_MSG_OK))) != "1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticked, "1");
    for (const char* values : junk) {
        ToolRun run = winmsg(std::string("send Quorvel UWM_CALL_MSG_WITH_PARAMETERS ") + values);
        EXPECT_EQ(run.status, 0) << values << ": " << run.err;
        EXPECT_EQ(run.out, "0\n") << values;
    }
    ASSERT_TRUE(running()) << "the dialog did not survive";
    EXPECT_EQ(ask("check Quorvel " + std::to_string(IDC_CHK_PARAMS_MSG_OK)), "0");
    EXPECT_EQ(ask("text Quorvel " + std::to_string(IDC_EDIT_IN_WPARAM)), "0");
    EXPECT_EQ(ask("text Quorvel " + std::to_string(IDC_EDIT_IN_LPARAM)), "");
    // And its own button still does its work.
    EXPECT_EQ(ask("set-text Quorvel " + std::to_string(IDC_EDIT_WPARAM) + " 5"), "");
    EXPECT_EQ(ask("click Quorvel " + std::to_string(IDC_BTN_CALL_MSG_PARAMS)), "");
    EXPECT_EQ(ask("text Quorvel " + std::to_string(IDC_EDIT_IN_WPARAM)), "5");
    EXPECT_EQ(ask("check Quorvel " + std::to_string(IDC_CHK_PARAMS_MSG_OK)), "1");
}

TEST_F(DrivenFromWinmsg, TheDialogAnswersWhileItsMessageBoxIsUp)
{
    ASSERT_EQ(ask("set-text Quorvel " + std::to_string(IDC_EDIT_WPARAM) + " abc"), "");
    // The click opens "Please enter an integer." and waits in its loop: no answer comes in time.
    ToolRun click = winmsg("click Quorvel " + std::to_string(IDC_BTN_CALL_MSG_PARAMS) + " --timeout 1000");
    EXPECT_EQ(click.status, 3) << click.err;
    std::vector<std::string> windows;
    for (int i = 0; i < 100 && windows.size() < 2; ++i) {
        windows = top_levels();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(windows.size(), 2u) << winmsg("list").out;
    const std::string box = windows[0] == dialog_ ? windows[1] : windows[0];
    // The box's text is its static control's, which has no ID of its own (-1).
    EXPECT_EQ(ask("text " + box + " -1"), "Please enter an integer.");
    // The dialog's fields, read and changed while the box's loop runs.
    EXPECT_EQ(ask("text " + dialog_ + " " + std::to_string(IDC_EDIT_WPARAM)), "abc");
    EXPECT_EQ(ask("check " + dialog_ + " " + std::to_string(IDC_CHK_MSG_OK)), "0");
    EXPECT_EQ(ask("send " + dialog_ + " UWM_ON_CLICK_SHOW_BUTTON"), "0");
    EXPECT_EQ(ask("check " + dialog_ + " " + std::to_string(IDC_CHK_MSG_OK)), "1") << "the send was handled under the box";
    // OK closes the box; the dialog goes on.
    EXPECT_EQ(ask("click " + box + " 1"), "");
    for (int i = 0; i < 100 && top_levels().size() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(top_levels(), std::vector<std::string>{dialog_});
    EXPECT_TRUE(running());
    EXPECT_EQ(ask("check " + dialog_ + " " + std::to_string(IDC_CHK_MSG_OK)), "1");
}

}  // namespace
