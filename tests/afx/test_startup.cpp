// The framework's start-up, run for real: this test program copies itself under another name
// and runs the copy in a probe mode, in which main() hands over to the framework's start-up
// with an application object of the probe's own.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "shell.h"

namespace fs = std::filesystem;

namespace {

std::string g_order;

class CProbeApp : public CWinApp {
public:
    BOOL InitApplication() override
    {
        g_order += "InitApplication ";
        return CWinApp::InitApplication();
    }
    BOOL InitInstance() override
    {
        g_order += "InitInstance ";
        CWinApp::InitInstance();
        SetRegistryKey("Probe Key");
        std::printf("order=%s\n", g_order.c_str());
        std::printf("app=%s\nexe=%s\nhelp=%s\nprofile=%s\nregistry=%s\n", m_pszAppName, m_pszExeName, m_pszHelpFilePath,
                    m_pszProfileName, m_pszRegistryKey);
        std::printf("cmdline=%s\n", m_lpCmdLine);
        std::printf("resources=%s\n", AfxGetResourceHandle() == AfxGetInstanceHandle() ? "exe" : "library");
        return FALSE;
    }
    int ExitInstance() override
    {
        g_order += "ExitInstance ";
        std::printf("exit-order=%s\n", g_order.c_str());
        return CWinApp::ExitInstance();
    }
};

// Runs the application message loop: InitInstance says TRUE and leaves a WM_QUIT queued.
class CRunApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        ::PostQuitMessage(3);
        return TRUE;
    }
    BOOL OnIdle(LONG count) override
    {
        std::printf("idle\n");
        return CWinApp::OnIdle(count);
    }
    int ExitInstance() override
    {
        std::printf("exit\n");
        return CWinApp::ExitInstance();
    }
};

class CMissingDialogApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        CDialog dlg(999u);
        m_pMainWnd = &dlg;
        std::printf("modal=%d\n", static_cast<int>(dlg.DoModal()));
        return FALSE;  // m_pMainWnd is cleared as dlg goes
    }
};

int probe(const std::string& mode, int argc, char** argv)
{
    if (mode == "--probe-names" || mode == "--probe-no-display") {
        CProbeApp app;
        return AfxWinMain(argc, argv);
    }
    if (mode == "--probe-two-apps") {
        CProbeApp first;
        CProbeApp second;
        return AfxWinMain(argc, argv);
    }
    if (mode == "--probe-run") {
        CRunApp app;
        return AfxWinMain(argc, argv);
    }
    if (mode == "--probe-missing-dialog") {
        CMissingDialogApp app;
        return AfxWinMain(argc, argv);
    }
    return 99;
}

using Outcome = qtest::CommandRun;

// The command's standard output and error together.
Outcome run(const std::string& command)
{
    return qtest::run_command(command + " 2>&1");
}

class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        char pattern[] = "/tmp/afx-startup-XXXXXX";
        dir_ = mkdtemp(pattern);
        home_ = dir_ / "home";
        fs::create_directories(home_);
        exe_ = dir_ / "Other";
        fs::copy_file(fs::read_symlink("/proc/self/exe"), exe_);
    }
    ~StartupTest() override { fs::remove_all(dir_); }

    Outcome probe(const std::string& mode, const std::string& env = "", const std::string& args = "")
    {
        return run("env -u LC_ALL -u LC_MESSAGES HOME=" + qtest::shell_quote(home_.string()) + " XDG_CONFIG_HOME=" +
                   qtest::shell_quote((home_ / ".config").string()) + " QUORVEL_DISPLAY=headless " + env + " " +
                   qtest::shell_quote(exe_.string()) + " " + mode + " " + args);
    }

    fs::path dir_, home_, exe_;
};

bool has_line(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST_F(StartupTest, NamesComeFromTheFileNameTheProgramRunsUnder)
{
    Outcome r = probe("--probe-names", "LANG=en_US.UTF-8", "some arguments");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "order=InitApplication InitInstance ")) << r.out;
    EXPECT_TRUE(has_line(r.out, "exit-order=InitApplication InitInstance ExitInstance ")) << r.out;
    EXPECT_TRUE(has_line(r.out, "app=Other")) << r.out;
    EXPECT_TRUE(has_line(r.out, "exe=Other")) << r.out;
    EXPECT_TRUE(has_line(r.out, "help=" + (dir_ / "Other.HLP").string())) << r.out;
    EXPECT_TRUE(has_line(r.out, "profile=Other")) << r.out;
    EXPECT_TRUE(has_line(r.out, "registry=Probe Key")) << r.out;
    EXPECT_TRUE(has_line(r.out, "cmdline=--probe-names some arguments")) << r.out;
    EXPECT_TRUE(has_line(r.out, "resources=exe")) << r.out;
    EXPECT_TRUE(fs::is_empty(home_)) << "start-up writes nothing";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "nor beside the program";
}

TEST_F(StartupTest, APathOfAnyLengthGivesTheNames)
{
    fs::path deep = dir_;
    while (deep.string().size() < 400)
        deep /= "a-folder-with-a-long-name";
    fs::create_directories(deep);
    fs::copy_file(exe_, deep / "Deep.bin");
    exe_ = deep / "Deep.bin";
    Outcome r = probe("--probe-names");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "app=Deep")) << r.out;
    EXPECT_TRUE(has_line(r.out, "help=" + (deep / "Deep.HLP").string())) << r.out;
}

TEST_F(StartupTest, LanguageLibraryBesideTheProgramBecomesTheResourceSource)
{
    fs::copy_file(exe_, dir_ / "OtherDEU.dll");
    EXPECT_TRUE(has_line(probe("--probe-names", "LANG=de_DE.UTF-8").out, "resources=library"));
    EXPECT_TRUE(has_line(probe("--probe-names", "LANG=en_US.UTF-8").out, "resources=exe"));
    fs::copy_file(exe_, dir_ / "OtherLOC.dll");
    EXPECT_TRUE(has_line(probe("--probe-names", "LANG=en_US.UTF-8").out, "resources=library"));
}

TEST_F(StartupTest, LanguageLibraryThatIsNotValidIsPassedOver)
{
    {
        std::ofstream bad(dir_ / "OtherDEU.dll");
        bad << "not a library";
    }
    Outcome r = probe("--probe-names", "LANG=de_DE.UTF-8");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "resources=exe")) << r.out;
    fs::copy_file(exe_, dir_ / "OtherLOC.dll");
    EXPECT_TRUE(has_line(probe("--probe-names", "LANG=de_DE.UTF-8").out, "resources=library"))
        << "the next name is tried";
}

TEST_F(StartupTest, SecondApplicationObjectIsFatal)
{
    Outcome r = probe("--probe-two-apps");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("more than one application object"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("order="), std::string::npos) << "nothing of the program ran";
}

TEST_F(StartupTest, RunFollowsATrueInitInstanceAndItsQuitCodeIsTheExitStatus)
{
    Outcome r = probe("--probe-run");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(has_line(r.out, "exit")) << r.out;
    EXPECT_EQ(r.out.find("idle"), std::string::npos) << "the queued quit ends the loop before any idle time";
}

TEST_F(StartupTest, MissingMainDialogIsReportedOnStderrAndExitsNonZero)
{
    Outcome r = probe("--probe-missing-dialog");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has_line(r.out, "modal=-1")) << r.out;
    EXPECT_NE(r.out.find("Other: the main dialog could not be created: dialog template 999"), std::string::npos)
        << r.out;
}

TEST_F(StartupTest, NoDisplayIsReportedAndExitsNonZero)
{
    Outcome r = run("env QUORVEL_DISPLAY=nowhere " + qtest::shell_quote(exe_.string()) + " --probe-no-display");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Other: no display is available"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("order="), std::string::npos) << "InitInstance never ran";
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "--probe-", 8) == 0)
        return probe(argv[1], argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
