// The program against X servers of the test's own, treated as a careless or hostile desktop
// would: forged drag and drop, the server killed under it, its window destroyed by another
// client, started without standard descriptors; and every start-up failure said in one line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "display/png.h"
#include "private_x.h"
#include "shell.h"
#include "x_peer.h"

namespace {

const std::string kProgram = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kRescat = QUORVEL_BINARY_DIR "/tools/rescat";
using Clock = std::chrono::steady_clock;

class ProgramOnX : public testing::Test {
protected:
    void SetUp() override {
        x = std::make_unique<qtest::PrivateX>();
        if (!x->ok()) GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x->why();
        // The clients of this process (x_peer) talk to the same server.
        setenv("DISPLAY", x->display().c_str(), 1);
    }

    qtest::Launch on_x(qtest::Launch how = {}) const { return qtest::on_display(x->display(), std::move(how)); }

    // The program's dialog window once it is on the screen, or "".
    std::string dialog_window() const {
        return qtest::run_command("DISPLAY=" + x->display() +
                                  " timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null"
                                  " | head -n 1")
            .out;
    }

    std::string xdotool(const std::string& args) const {
        return qtest::run_command("DISPLAY=" + x->display() + " timeout 10 xdotool " + args + " 2>/dev/null").out;
    }

    display::Image shot(const std::string& window) const {
        const std::string path = testing::TempDir() + "program_on_x_" + std::to_string(getpid()) + ".png";
        qtest::run_command("DISPLAY=" + x->display() + " import -window " + window + " " + qtest::shell_quote(path));
        display::Image image;
        std::string error;
        display::read_png(path, image, error);
        std::remove(path.c_str());
        return image;
    }

    std::unique_ptr<qtest::PrivateX> x;
};

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

TEST_F(ProgramOnX, ForgedDragAndDropLeavesTheDialogWorkingAndIdle) {
    qtest::Program program(kProgram, on_x());
    const std::string window = trimmed(dialog_window());
    ASSERT_FALSE(window.empty());
    xt::send_from_missing_window(std::stoul(window), {"XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(program.running()) << program.stderr_text();

    // Idle: a second of waiting costs it next to no processor time.
    const double before = program.cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(program.cpu_seconds() - before, 0.5) << "it spins";

    // A click on the check box "Window Message Call Successful." still ticks it.
    const display::Image unticked = shot(window);
    const std::string geometry = xdotool("getwindowgeometry --shell " + window);
    auto field = [&](const std::string& name) {
        const std::size_t at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 1));
    };
    ASSERT_GE(field("X"), 0) << geometry;
    xdotool("mousemove " + std::to_string(field("X") + 160) + " " + std::to_string(field("Y") + 20) + " click 1");
    bool changed = false;
    for (int i = 0; i < 50 && !changed; ++i) {
        const display::Image now = shot(window);
        changed = now.width == unticked.width && now.height == unticked.height && now.pixels != unticked.pixels;
        if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(changed) << "the dialog did not answer the click";

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
    EXPECT_EQ(program.stderr_text(), "");
}

TEST_F(ProgramOnX, ALostDisplayEndsItAtOnceWithOneLineEveryTime) {
    x.reset();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        qtest::PrivateX server;
        ASSERT_TRUE(server.ok()) << server.why();
        qtest::Program program(kProgram, qtest::on_display(server.display()));
        ASSERT_FALSE(trimmed(qtest::run_command("DISPLAY=" + server.display() +
                                                " timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$'"
                                                " 2>/dev/null | head -n 1")
                                 .out)
                         .empty());
        server.kill_now();
        const auto killed = Clock::now();
        EXPECT_EQ(program.wait_for_exit(2), 1) << "still running two seconds after, or ended otherwise";
        EXPECT_LE(Clock::now() - killed, std::chrono::seconds(2));
        EXPECT_EQ(program.stderr_text(), "Quorvel: the connection to the X display " + server.display() + " was lost\n");
    }
}

TEST_F(ProgramOnX, ItsWindowDestroyedByAnotherClientEndsItAsIfClosed) {
    qtest::Program program(kProgram, on_x());
    const std::string window = trimmed(dialog_window());
    ASSERT_FALSE(window.empty());
    xt::destroy_window(std::stoul(window));
    EXPECT_EQ(program.wait_for_exit(5), 0);
    EXPECT_EQ(program.stderr_text(), "");
}

TEST_F(ProgramOnX, StandardDescriptorsClosedAtStartAreDevNull) {
    qtest::Launch how = on_x();
    how.close_standard = true;
    qtest::Program program(kProgram, how);
    ASSERT_FALSE(trimmed(dialog_window()).empty());
    for (int fd = 0; fd <= 2; ++fd) {
        char target[256] = {};
        const std::string link = "/proc/" + std::to_string(program.pid()) + "/fd/" + std::to_string(fd);
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
        EXPECT_STREQ(target, "/dev/null") << "descriptor " << fd;
    }
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
}

// A socket file that nobody listens on, where a display's would be.
class DeadSocket {
public:
    explicit DeadSocket(int number) : path_("/tmp/.X11-unix/X" + std::to_string(number)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~DeadSocket() {
        close(fd_);
        if (bound_) std::remove(path_.c_str());
    }
    bool bound() const { return bound_; }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ProgramStartUp, EachFailureIsOneLineThatSaysWhatAndWhy) {
    const std::string advice = "; set DISPLAY or WAYLAND_DISPLAY, or QUORVEL_DISPLAY=headless\n";
    DeadSocket refusing(4343);
    ASSERT_TRUE(refusing.bound());
    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
        std::string line;
    };
    const Case cases[] = {
        {"no display at all", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         "Quorvel: no display is available: no display: set DISPLAY or WAYLAND_DISPLAY, or QUORVEL_DISPLAY=headless\n"},
        {"no server there", {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", std::nullopt}},
         "Quorvel: no display is available: no display: cannot connect to the X display \":4242\" "
         "(/tmp/.X11-unix/X4242): no such socket" + advice},
        {"nobody listening", {{"DISPLAY", ":4343.0"}, {"WAYLAND_DISPLAY", std::nullopt}},
         "Quorvel: no display is available: no display: cannot connect to the X display \":4343.0\" "
         "(/tmp/.X11-unix/X4343): connection refused" + advice},
        {"not a display name", {{"DISPLAY", "nonsense"}, {"WAYLAND_DISPLAY", std::nullopt}},
         "Quorvel: no display is available: no display: DISPLAY=\"nonsense\" is not an X display name "
         "(such as :0 or host:0)" + advice},
        // Wayland is not tried where it cannot work, so libwayland has nothing to complain about.
        {"Wayland without its runtime folder",
         {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "wayland-77"}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "Quorvel: no display is available: no display: cannot connect to the X display \":4242\" "
         "(/tmp/.X11-unix/X4242): no such socket" + advice},
        {"only Wayland, and without its runtime folder",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-77"}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "Quorvel: no display is available: no display: cannot connect to the Wayland display \"wayland-77\": "
         "XDG_RUNTIME_DIR is not set" + advice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::Launch how;
        how.env = c.env;
        how.env.emplace("QUORVEL_DISPLAY", std::nullopt);
        qtest::Program program(kProgram, how);
        EXPECT_EQ(program.wait_for_exit(20), 1);
        EXPECT_EQ(program.stderr_text(), c.line);
    }
}

TEST_F(ProgramOnX, AJunkDpiSettingIsSaidOnceAndIgnored) {
    struct Case {
        const char* value;
        bool junk;
    };
    for (const Case c : {Case{"abc", true}, Case{"0", true}, Case{"-1", true}, Case{"47", true}, Case{"961", true},
                         Case{"96dpi", true}, Case{"", true}, Case{"144", false}}) {
        SCOPED_TRACE(c.value);
        qtest::Launch how = on_x();
        how.env["QUORVEL_DPI"] = c.value;
        qtest::Program program(kProgram, how);
        ASSERT_FALSE(trimmed(dialog_window()).empty());
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait_for_exit(5), 0);
        EXPECT_EQ(program.stderr_text(),
                  c.junk ? "Quorvel: QUORVEL_DPI=\"" + std::string(c.value) +
                               "\" is ignored: it must be a whole number from 48 to 960\n"
                         : "");
    }
}

// The program's own executable with a few bytes changed, as the resource tool meets it.
class DamagedElf {
public:
    DamagedElf() {
        std::ifstream in(kProgram, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::uint64_t get(std::size_t at, int size) const {
        std::uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes_[at + i]);
        return v;
    }
    void set(std::size_t at, int size, std::uint64_t v) {
        for (int i = 0; i < size; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * i));
    }
    std::size_t header(std::uint64_t i) const { return get(0x28, 8) + i * get(0x3A, 2); }
    std::uint64_t names_index() const { return get(0x3E, 2); }
    // The index of the section called `name`, or 0.
    std::uint64_t section(const std::string& name) const {
        const std::size_t names = get(header(names_index()) + 0x18, 8);
        for (std::uint64_t i = 1; i < get(0x3C, 2); ++i)
            if (std::string(bytes_.c_str() + names + get(header(i), 4)) == name) return i;
        return 0;
    }
    std::string write(const std::string& leaf) const {
        const std::string path = testing::TempDir() + leaf;
        std::ofstream(path, std::ios::binary) << bytes_;
        return path;
    }
    static std::string hex(std::uint64_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
        return text;
    }

private:
    std::string bytes_;
};

TEST(ResourceTool, ADamagedElfIsSaidToBeSoAndWhere) {
    const DamagedElf good;
    const std::uint64_t names = good.names_index();
    const std::uint64_t resources = good.section("qrsrc");
    const std::uint64_t symbol_names = good.section(".strtab");
    ASSERT_NE(resources, 0u);
    ASSERT_NE(symbol_names, 0u);
    auto at = [&](std::uint64_t i) {
        return "section " + std::to_string(i) + ", header at offset " + DamagedElf::hex(good.header(i));
    };
    struct Case {
        const char* what;
        std::size_t field;
        int size;
        std::uint64_t value;
        std::string says;
    };
    const Case cases[] = {
        {"name table index on a section of code", 0x3E, 2, 1,
         "the section name table (" + at(1) + ") is not a string table"},
        {"name table index on the symbol names", 0x3E, 2, symbol_names,
         "the section name table (" + at(symbol_names) + ") does not name itself \".shstrtab\""},
        {"name table size nil", good.header(names) + 0x20, 8, 0, "the section name table (" + at(names) + ") is empty"},
        {"name table size cut", good.header(names) + 0x20, 8, 5,
         "the name of " + at(1) + " lies outside the section name table"},
        {"resource section size nil", good.header(resources) + 0x20, 8, 0,
         "the resource section (" + at(resources) + ") is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamagedElf damaged;
        damaged.set(c.field, c.size, c.value);
        // Runs of other build trees may be at the same test: a name of this run's own.
        const std::string path = damaged.write("damaged_elf." + std::to_string(getpid()));
        const qtest::CommandRun run =
            qtest::run_command(qtest::shell_quote(kRescat) + " list " + qtest::shell_quote(path) + " 2>&1");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "rescat: " + path + ": damaged ELF file: " + c.says + "\n");
        std::remove(path.c_str());
    }
}

}  // namespace
