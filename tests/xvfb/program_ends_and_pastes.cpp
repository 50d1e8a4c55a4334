// The program on an X server of the test's own: asked to end by a signal, whatever is on the
// screen, it ends within a second with status 0; a paste that cannot be read leaves the field as
// it was, and big texts go in and out of the field whole; a damaged dialog template is said to be
// so, and where.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "dialog/template.h"
#include "private_x.h"
#include "shell.h"
#include "x_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kRescat = QUORVEL_BINARY_DIR "/tools/rescat";

// The main dialog's size in dialog units, and where its controls are (centres).
constexpr double kDialogWidth = 248, kDialogHeight = 118;
struct Spot {
    double x, y;
};
constexpr Spot kWParamField{74, 53};
constexpr Spot kLParamField{201, 53};  // control 1004
constexpr Spot kParamsButton{106, 34};

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Sets a signal's disposition for the programs started while it lives, then puts it back.
class Disposition {
public:
    Disposition(int signal_number, void (*handler)(int)) : signal_(signal_number)
    {
        previous_ = std::signal(signal_number, handler);
    }
    ~Disposition() { std::signal(signal_, previous_); }

private:
    int signal_;
    void (*previous_)(int);
};

class ProgramOnItsOwnX : public testing::Test {
protected:
    void SetUp() override
    {
        x = std::make_unique<qtest::PrivateX>();
        if (!x->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x->why();
        // The clients of this process (x_peer) talk to the same server.
        setenv("DISPLAY", x->display().c_str(), 1);
    }

    qtest::Launch on_x() const { return qtest::on_display(x->display()); }

    std::string xdotool(const std::string& args) const
    {
        return qtest::run_command("DISPLAY=" + x->display() + " timeout 10 xdotool " + args + " 2>/dev/null").out;
    }

    // The visible windows called Quorvel (the dialog, and a message box over it).
    int windows_shown() const
    {
        const std::string ids = xdotool("search --onlyvisible --name '^Quorvel$'");
        return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
    }

    bool wait_for_windows(int count, double seconds = 10) const
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (windows_shown() != count) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Waits for the dialog, gives it the keyboard and keeps its place on the screen.
    void take_dialog()
    {
        dialog = trimmed(xdotool("search --sync --onlyvisible --name '^Quorvel$' | head -n 1"));
        ASSERT_FALSE(dialog.empty());
        const std::string geometry = xdotool("getwindowgeometry --shell " + dialog);
        auto field = [&](const std::string& name) {
            const std::size_t at = geometry.find("\n" + name + "=");
            return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 2));
        };
        left = field("X");
        top = field("Y");
        width = field("WIDTH");
        height = field("HEIGHT");
        ASSERT_GT(width, 0) << geometry;
        xdotool("windowfocus --sync " + dialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    void click(Spot at) const
    {
        const int x_at = left + static_cast<int>(at.x * width / kDialogWidth);
        const int y_at = top + static_cast<int>(at.y * height / kDialogHeight);
        xdotool("mousemove " + std::to_string(x_at) + " " + std::to_string(y_at) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Letters in the integer field and a click on the button that reads it: the program's
    // "Please enter an integer." box comes up over the dialog.
    void bring_up_the_integer_box()
    {
        click(kWParamField);
        xdotool("key --delay 30 End BackSpace");
        xdotool("type --delay 30 abc");
        click(kParamsButton);
        ASSERT_TRUE(wait_for_windows(2)) << "the message box did not come up";
    }

    // What field 1004 holds, copied out of it as a user would and read by another client, once
    // the clipboard (which nobody holds before) is the program's.
    std::optional<std::string> field_text_copied_out()
    {
        click(kLParamField);
        xdotool("key --delay 30 ctrl+a ctrl+c");
        std::optional<std::string> text;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        do {
            text = xt::read_selection_whole("CLIPBOARD");
        } while (!text && Clock::now() < deadline);
        return text;
    }

    std::unique_ptr<qtest::PrivateX> x;
    std::string dialog;
    int left = 0, top = 0, width = 0, height = 0;
};

TEST_F(ProgramOnItsOwnX, ASignalEndsItWithinASecondWhateverIsUp)
{
    // As a session or a terminal sends them, with the dispositions a program usually starts with.
    Disposition interrupt(SIGINT, SIG_DFL), hang_up(SIGHUP, SIG_DFL);
    enum class Up { Dialog, Box, PasteWaiting };
    struct Case {
        const char* what;
        int signal_number;
        Up up;
    };
    const Case cases[] = {
        {"SIGTERM with the box up", SIGTERM, Up::Box},
        {"SIGHUP with the box up", SIGHUP, Up::Box},
        {"SIGINT with the box up", SIGINT, Up::Box},
        {"SIGTERM with only the dialog", SIGTERM, Up::Dialog},
        {"SIGHUP with only the dialog", SIGHUP, Up::Dialog},
        {"SIGTERM while a paste waits for an owner that never answers", SIGTERM, Up::PasteWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::Program program(kProgram, on_x());
        take_dialog();
        std::optional<xt::SelectionOwner> silent;
        if (c.up == Up::Box)
            bring_up_the_integer_box();
        if (c.up == Up::PasteWaiting) {
            silent.emplace("CLIPBOARD", "never sent", xt::Owner::Silent);
            click(kLParamField);
            xdotool("key ctrl+v");  // the program waits for the owner's answer
        }
        ASSERT_TRUE(program.running());
        const auto sent = Clock::now();
        kill(program.pid(), c.signal_number);
        EXPECT_EQ(program.wait_for_exit(1.0), 0) << "still running a second after, or ended otherwise";
        EXPECT_LE(Clock::now() - sent, std::chrono::seconds(1));
        EXPECT_EQ(program.stderr_text(), "");
    }
}

TEST_F(ProgramOnItsOwnX, AHangUpIgnoredAtStartStaysIgnored)
{
    // As nohup starts a program: the terminal going away must not end it.
    std::optional<qtest::Program> program;
    {
        Disposition hang_up(SIGHUP, SIG_IGN);
        program.emplace(kProgram, on_x());
    }
    take_dialog();
    kill(program->pid(), SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(program->running());
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_for_exit(1.0), 0);
}

// The program's executable with bytes of its dialog template changed, under the program's name.
class DamagedTemplate {
public:
    DamagedTemplate()
    {
        std::ifstream in(kProgram, std::ios::binary);
        exe_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        dialog_ = qtest::run_command(qtest::shell_quote(kRescat) + " dump " + qtest::shell_quote(kProgram) + " 5 102")
                      .out;
        at_ = dialog_.empty() ? std::string::npos : exe_.find(dialog_);
        dir_ = fs::path(testing::TempDir()) / ("damaged-template-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~DamagedTemplate() { fs::remove_all(dir_); }

    bool found() const { return at_ != std::string::npos && exe_.find(dialog_, at_ + 1) == std::string::npos; }
    const std::string& bytes() const { return dialog_; }
    // The executable with the template's word at `offset` set to `value`.
    std::string write(std::size_t offset, unsigned value) const
    {
        std::string damaged = exe_;
        damaged[at_ + offset] = static_cast<char>(value & 0xFF);
        damaged[at_ + offset + 1] = static_cast<char>(value >> 8);
        const fs::path path = dir_ / "Quorvel";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

private:
    std::string exe_;
    std::string dialog_;
    std::size_t at_ = std::string::npos;
    fs::path dir_;
};

std::string hex(std::size_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zx", v);
    return text;
}

TEST_F(ProgramOnItsOwnX, ADamagedTemplateIsSaidToBeSoAndWhere)
{
    const DamagedTemplate exe;
    ASSERT_TRUE(exe.found());
    const auto good = win32::dlg::parse_template(exe.bytes().data(), exe.bytes().size());
    ASSERT_TRUE(good);
    const std::size_t size = exe.bytes().size();
    const std::size_t items = good->items.size();
    const win32::dlg::ItemTemplate& first = good->items.front();
    // In an extended item the class follows 24 bytes of numbers: 0xFFFF, then the ordinal.
    const std::size_t first_class_ordinal = first.offset + 24 + 2;
    const std::string start = "Quorvel: the main dialog could not be created: dialog template 102: ";
    struct Case {
        const char* what;
        std::size_t offset;
        unsigned value;
        std::string line;
    };
    const Case cases[] = {
        {"one item more than it holds", 0x10, static_cast<unsigned>(items + 1),
         start + "item " + std::to_string(items + 1) + " of " + std::to_string(items + 1) + ": its help ID at offset " +
             hex(size) + " runs past the end of the template (" + std::to_string(size) + " bytes)\n"},
        {"an extended template of an unknown version", 0x0, 2,
         start + "the version at offset 0x0 is 2, where an extended template (signature 0xffff at offset 0x2) has 1\n"},
        {"a control of a class nobody has", first_class_ordinal, 0x99,
         start + "item 1 of " + std::to_string(items) + " (at offset " + hex(first.offset) + ", ID " +
             std::to_string(first.id) + "): its window class 0x99 is not registered\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::Program program(exe.write(c.offset, c.value), on_x());
        EXPECT_EQ(program.wait_for_exit(20), 1);
        EXPECT_EQ(program.stderr_text(), c.line);
    }
}

TEST_F(ProgramOnItsOwnX, ATemplateWithoutControlsStillEndsAtASignal)
{
    // The dialog comes up empty, and the framework's box about the missing controls over it.
    const DamagedTemplate exe;
    ASSERT_TRUE(exe.found());
    qtest::Program program(exe.write(0x10, 0), on_x());
    ASSERT_TRUE(wait_for_windows(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = Clock::now();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(1.0), 0);
    EXPECT_LE(Clock::now() - sent, std::chrono::seconds(1));
}

// One line of text of the given size: letters, digits and two-byte characters, no line break.
std::string big_text(std::size_t size)
{
    std::string text;
    text.reserve(size);
    unsigned lcg = 17;
    while (text.size() + 2 <= size) {
        lcg = lcg * 1103515245u + 12345u;
        const unsigned pick = (lcg >> 16) % 64;
        if (pick == 0)
            text += "\xC3\xA9";  // é
        else
            text += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.-"[pick % 64];
    }
    while (text.size() < size)
        text += 'z';
    return text;
}

// A selection's text once somebody holds it, read by another client.
std::optional<std::string> selection_once_held(const std::string& selection)
{
    std::optional<std::string> text;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    do {
        text = xt::read_selection_whole(selection);
    } while (!text && Clock::now() < deadline);
    return text;
}

TEST_F(ProgramOnItsOwnX, BigClipboardsArriveWholeInTheFieldAndGoOutWhole)
{
    for (std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
        SCOPED_TRACE(size);
        const std::string text = big_text(size);
        qtest::Program program(kProgram, on_x());
        take_dialog();
        {
            xt::SelectionOwner owner("CLIPBOARD", text, xt::Owner::Pieces);
            ASSERT_TRUE(owner.ready());
            click(kLParamField);
            // The field starts empty, so the primary selection is first offered by the Ctrl+A
            // after the paste, with what the field then holds.
            xdotool("key --delay 30 ctrl+v ctrl+a");
            const std::optional<std::string> pasted = selection_once_held("PRIMARY");
            ASSERT_TRUE(pasted);
            EXPECT_EQ(pasted->size(), text.size());
            EXPECT_TRUE(*pasted == text) << "the bytes pasted differ";
        }
        // The other client has let the clipboard go; the copy is the program's.
        xdotool("key --delay 30 ctrl+c");
        const std::optional<std::string> copied = selection_once_held("CLIPBOARD");
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->size(), text.size());
        EXPECT_TRUE(*copied == text) << "the bytes copied out differ";
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait_for_exit(5), 0);
    }
}

TEST_F(ProgramOnItsOwnX, AClipboardThatCannotBeReadLeavesTheFieldAsItWas)
{
    struct Case {
        const char* what;
        const char* selection;
        xt::Owner behaviour;
        bool middle_click;  // else Ctrl+V
    };
    const Case cases[] = {
        {"a clipboard owner that never answers", "CLIPBOARD", xt::Owner::Silent, false},
        {"a clipboard owner that answers with numbers", "CLIPBOARD", xt::Owner::NotText, false},
        {"a clipboard owner that stops halfway", "CLIPBOARD", xt::Owner::StopsHalfway, false},
        {"a primary selection owner that never answers", "PRIMARY", xt::Owner::Silent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::Program program(kProgram, on_x());
        take_dialog();
        click(kLParamField);
        xdotool("type --delay 30 'keep me'");
        xdotool("key --delay 30 ctrl+a");
        {
            xt::SelectionOwner owner(c.selection, big_text(1 << 20), c.behaviour);
            ASSERT_TRUE(owner.ready());
            xt::BellListener bells;
            if (c.middle_click)
                xdotool("click 2");
            else
                xdotool("key --delay 30 ctrl+v");
            EXPECT_TRUE(bells.heard(1)) << "the failed paste did not beep";
        }
        const std::optional<std::string> out = field_text_copied_out();
        EXPECT_EQ(out, std::optional<std::string>("keep me"));
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait_for_exit(5), 0);
    }
}

}  // namespace
