#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/directory.h"
#include "desktop_fixture.h"

using win32::desktop::Directory;

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(DesktopDirectory, MissingDirectoryIsCreatedClosedToOthers)
{
    qtest::ScratchDesktop scratch;
    const std::string path = scratch.path() + "/desk";
    const mode_t old_mask = ::umask(0);  // a permissive umask must not leak into the mode
    std::string why;
    auto directory = Directory::open(path, &why);
    ::umask(old_mask);
    ASSERT_TRUE(directory) << why;
    EXPECT_EQ(mode_of(path), 0700u);
    EXPECT_EQ(directory->entry_path("atoms"), path + "/atoms");
    EXPECT_TRUE(Directory::open(path, &why)) << "an existing own 0700 directory is used";
}

TEST(DesktopDirectory, DirectoryThatCannotBeMadeIsRefused)
{
    qtest::ScratchDesktop scratch;
    const std::string path = scratch.path() + "/no-such-parent/desk";
    std::string why;
    EXPECT_FALSE(Directory::open(path, &why));
    EXPECT_NE(why.find(path + " refused: cannot create it: "), std::string::npos) << why;
}

TEST(DesktopDirectory, RefusalsNameTheDirectoryAndTheReason)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"mode 0755", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0755); },
         "open to group or others (mode 0755)"},
        {"mode 0710", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0710); },
         "open to group or others (mode 0710)"},
        {"symbolic link", [](const std::string& p) { ::mkdir((p + "-real").c_str(), 0700), ::symlink((p + "-real").c_str(), p.c_str()); },
         "is a symbolic link"},
        {"plain file", [](const std::string& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0600)); },
         "is not a directory"},
    };
    for (const Case& c : cases) {
        qtest::ScratchDesktop scratch;
        const std::string path = scratch.path() + "/desk";
        c.make(path);
        std::string why;
        EXPECT_FALSE(Directory::open(path, &why)) << c.what;
        EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    }
}

TEST(DesktopDirectory, DirectoryOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: giving a directory to another user needs root";
    qtest::ScratchDesktop scratch;
    const std::string path = scratch.path() + "/desk";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(Directory::open(path, &why));
    EXPECT_NE(why.find(path + " refused: it belongs to user 65534"), std::string::npos) << why;
}

TEST(DesktopDirectory, RefusalOfTheDefaultGoesToStderr)
{
    qtest::ScratchDesktop scratch;
    const std::string path = scratch.path() + "/desk";
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), 0755);
    ScopedEnv chosen("QUORVEL_DESKTOP", path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Directory::open_default());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "quorvel: desktop directory " + path + " refused: it is open to group or others (mode 0755)\n");
}

TEST(DesktopDirectory, DefaultPathFollowsTheSettings)
{
    const std::string own_tmp = "/tmp/quorvel-" + std::to_string(::geteuid());
    struct Case {
        const char* desktop;
        const char* runtime;
        const char* tmpdir;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/desk", "/run/user/7", "/var/tmp", "/x/desk"},
        {nullptr, "/run/user/7", "/var/tmp", "/run/user/7/quorvel"},
        {"", "/run/user/7", nullptr, "/run/user/7/quorvel"},
        {nullptr, nullptr, "/var/tmp", "/var/tmp/quorvel-" + std::to_string(::geteuid())},
        {nullptr, "relative", nullptr, own_tmp},
        {nullptr, nullptr, nullptr, own_tmp},
    };
    for (const Case& c : cases) {
        ScopedEnv a("QUORVEL_DESKTOP", c.desktop), b("XDG_RUNTIME_DIR", c.runtime), d("TMPDIR", c.tmpdir);
        EXPECT_EQ(Directory::default_path(), c.expected);
    }
}
