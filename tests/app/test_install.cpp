// Installs the build into a staging folder with `cmake --install` and checks what lands there:
// the program, its desktop entry and its icon in the icon theme, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

// The prefix sits under a staging root (DESTDIR): a rule with an absolute destination would
// then show up in the root beside the prefix instead of escaping to this machine's own folders.
const std::string kPrefix = "/opt/quorvel";
const char* const kIconSizes[] = {"16", "32", "48", "256"};

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        char root[] = "/tmp/quorvel-install-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        root_ = root;
        const qtest::CommandRun install = qtest::run_command(
            "DESTDIR=" + qtest::shell_quote(root_.string()) + " " + qtest::shell_quote(QUORVEL_CMAKE) +
            " --install " + qtest::shell_quote(QUORVEL_BINARY_DIR) + " --prefix " + kPrefix + " 2>&1");
        ASSERT_EQ(install.status, 0) << install.out;
    }
    void TearDown() override
    {
        if (!root_.empty())
            fs::remove_all(root_);
    }

    fs::path prefix() const { return root_ / kPrefix.substr(1); }

    fs::path root_;
};

TEST_F(Installed, PutsTheProgramItsDesktopEntryAndItsIconsUnderThePrefixAndNothingElse)
{
    std::set<std::string> want = {"bin/Quorvel", "bin/winmsg", "lib/quorvel/libquorvel-atspi.so",
                                  "share/applications/Quorvel.desktop", "share/icons/hicolor/scalable/apps/quorvel.svg"};
    for (const char* size : kIconSizes)
        want.insert(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/quorvel.png");
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root_))
        if (!e.is_directory())
            found.insert(fs::relative(e.path(), prefix()).string());
    EXPECT_EQ(found, want) << "(a path starting with ../ lies outside the prefix)";

    const fs::path exe = prefix() / "bin/Quorvel";
    EXPECT_EQ(access(exe.c_str(), X_OK), 0) << "the program is not executable";
    EXPECT_EQ(read_all(exe).substr(0, 4), "\x7f" "ELF");

    const fs::path art = fs::path(QUORVEL_SOURCE_DIR) / "app/resources/art";
    EXPECT_EQ(read_all(prefix() / "share/applications/Quorvel.desktop"),
              read_all(fs::path(QUORVEL_SOURCE_DIR) / "app/Quorvel.desktop"));
    EXPECT_EQ(read_all(prefix() / "share/icons/hicolor/scalable/apps/quorvel.svg"), read_all(art / "quorvel.svg"));
    for (const char* size : kIconSizes) {
        SCOPED_TRACE(std::string(size) + " px");
        const std::string png =
            read_all(prefix() / (std::string("share/icons/hicolor/") + size + "x" + size + "/apps/quorvel.png"));
        EXPECT_EQ(png, read_all(art / (std::string("quorvel-") + size + ".png")));
        // The picture in each folder is of the folder's size: IHDR's width and height.
        ASSERT_GE(png.size(), 24u);
        auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        };
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(16), uint32_t(std::atoi(size)));
        EXPECT_EQ(be32(20), uint32_t(std::atoi(size)));
    }
}

TEST_F(Installed, DesktopEntryIsValidAndNamesTheInstalledProgramAndIcon)
{
    const fs::path entry = prefix() / "share/applications/Quorvel.desktop";
    const std::string text = read_all(entry);
    EXPECT_NE(text.find("\nExec=Quorvel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=quorvel\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(prefix() / "bin/Quorvel"));
    EXPECT_TRUE(fs::exists(prefix() / "share/icons/hicolor/48x48/apps/quorvel.png"));

    if (qtest::run_command("command -v desktop-file-validate >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "SKIPPED: desktop-file-validate is not installed (Debian: desktop-file-utils)";
    const qtest::CommandRun check =
        qtest::run_command("desktop-file-validate " + qtest::shell_quote(entry.string()) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "") << "warnings or hints";
}

TEST_F(Installed, ProgramStartsFromThePrefixAndEndsOnEsc)
{
    qtest::XvfbSession x(1024, 768);
    if (!x.ok())
        GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x.why();
    const fs::path home = root_ / "home";
    fs::create_directory(home);
    const std::string exe = (prefix() / "bin/Quorvel").string();

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("QUORVEL_DISPLAY");
        setenv("HOME", home.c_str(), 1);
        execl(exe.c_str(), "Quorvel", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string window;
    x.run("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1", &window);
    window = window.substr(0, window.find('\n'));
    EXPECT_FALSE(window.empty()) << "no window titled Quorvel appeared";
    if (!window.empty())
        x.run("xdotool key --window " + window + " Escape 2>/dev/null");

    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the installed program was still running after Esc";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127) << "the installed program could not be started";
}

}  // namespace
