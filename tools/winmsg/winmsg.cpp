// winmsg: another program on the desktop. It finds windows of other processes, sends and posts
// them messages and reads and sets their texts, for people and for tests.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "desktop/atom_file.h"
#include "desktop/directory.h"
#include "desktop/sender.h"
#include "message_names.h"

using namespace win32::desktop;

namespace {

enum Exit { kOk = 0, kNoWindow = 1, kUsage = 2, kNoAnswer = 3, kNoDesktop = 4 };

constexpr UINT kSetText = 0x000C, kGetText = 0x000D, kGetTextLength = 0x000E;
constexpr UINT kGetCheck = 0x00F0, kClick = 0x00F5;
constexpr int kDefaultTimeout = 5000;

const char kUsageText[] =
    "usage: winmsg COMMAND ... [--timeout MS]\n"
    "  winmsg list                                   one line per top-level window: handle, pid, class, caption\n"
    "  winmsg send WINDOW MESSAGE [WPARAM [LPARAM]]  sends the message and prints the result\n"
    "  winmsg post WINDOW MESSAGE [WPARAM [LPARAM]]  posts the message\n"
    "  winmsg text WINDOW [ID]                       prints the window's text, or its control ID's\n"
    "  winmsg set-text WINDOW ID TEXT                sets the text of the control ID\n"
    "  winmsg click WINDOW ID                        sends BM_CLICK to the control\n"
    "  winmsg check WINDOW ID                        prints BM_GETCHECK of the control: 0, 1 or 2\n"
    "  winmsg --help                                 shows all of this\n";

const char kHelpText[] =
    "\n"
    "winmsg talks to the windows of other programs on the same desktop: the programs of this user\n"
    "that share the desktop directory ($QUORVEL_DESKTOP, else $XDG_RUNTIME_DIR/quorvel, else\n"
    "quorvel-UID in the temporary directory).\n"
    "\n"
    "WINDOW   a top-level window: its caption (\"Quorvel\"), class:NAME (\"class:#32770\"), or a\n"
    "         handle as 'list' prints it (0x...). Captions and class names compare without regard\n"
    "         to case; the first match on the desktop is taken.\n"
    "ID       a control ID of the window's child, a decimal number (1001).\n"
    "MESSAGE  a number (decimal or 0x...), a WM_ or BM_ name that winmsg knows (WM_CLOSE,\n"
    "         BM_CLICK, ...), or any other name, which is registered as RegisterWindowMessage\n"
    "         does, so that 'winmsg send Quorvel UWM_ON_CLICK_SHOW_BUTTON' sends the number that\n"
    "         every program of the desktop has for that name.\n"
    "WPARAM, LPARAM\n"
    "         integers (decimal, negative, or 0x...), 0 when left out. They arrive as plain\n"
    "         integers: an address in this process means nothing in another. WM_SETTEXT,\n"
    "         WM_GETTEXT and WM_GETTEXTLENGTH carry their text across ('text', 'set-text');\n"
    "         other messages whose parameters are addresses are refused.\n"
    "--timeout MS\n"
    "         how long to wait for each answer, in milliseconds (default 5000; 0 waits without\n"
    "         limit). A window whose process is gone fails at once.\n"
    "\n"
    "Exit status: 0 done; 1 no such window or control; 2 bad usage; 3 no answer in time, or the\n"
    "window's process went away; 4 no usable desktop, or a message name that could not be\n"
    "registered. Every failure says why in one line on stderr.\n";

int usage(const char* why)
{
    std::fprintf(stderr, "winmsg: %s\n%s", why, kUsageText);
    return kUsage;
}

int failure(int status, const std::string& why)
{
    std::fprintf(stderr, "winmsg: %s\n", why.c_str());
    return status;
}

int status_of(Status status)
{
    switch (status) {
    case Status::ok:
        return kOk;
    case Status::no_window:
        return kNoWindow;
    case Status::refused:
        return kUsage;
    case Status::no_desktop:
        return kNoDesktop;
    default:
        return kNoAnswer;
    }
}

std::optional<std::int64_t> parse_integer(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const bool negative = text[0] == '-';
    const bool hex = text.size() > 2 && (text.compare(negative, 2, "0x") == 0 || text.compare(negative, 2, "0X") == 0);
    std::int64_t value;
    if (negative) {
        value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    } else {
        if (text[0] == '+' || text[0] == ' ')
            return std::nullopt;
        value = static_cast<std::int64_t>(std::strtoull(text.c_str(), &end, hex ? 16 : 10));
    }
    if (errno != 0 || *end != '\0' || end == text.c_str())
        return std::nullopt;
    return value;
}

class Tool {
public:
    Tool(const Directory& directory, int timeout) : directory_(directory), sender_(directory), timeout_(timeout) {}

    // The window that WINDOW names, or the exit status for its failure.
    std::optional<Handle> window(const std::string& named, int* exit)
    {
        Outcome outcome;
        if (named.rfind("0x", 0) == 0 || named.rfind("0X", 0) == 0) {
            auto value = parse_integer(named);
            if (!value) {
                *exit = usage(("\"" + named + "\" is not a window handle").c_str());
                return std::nullopt;
            }
            outcome = sender_.is_window(static_cast<Handle>(*value), timeout_);
            outcome.value = *value;
        } else if (named.rfind("class:", 0) == 0) {
            outcome = sender_.find(FindRequest{named.substr(6), std::nullopt}, timeout_);
        } else {
            outcome = sender_.find(FindRequest{std::nullopt, named}, timeout_);
        }
        if (!outcome.ok()) {
            *exit = failure(status_of(outcome.status),
                            outcome.status == Status::no_window ? "no window \"" + named + "\" on the desktop"
                                                                : "window \"" + named + "\": " + describe(outcome.status));
            return std::nullopt;
        }
        return static_cast<Handle>(outcome.value);
    }

    std::optional<Handle> control(const std::string& named, const std::string& id_text, int* exit)
    {
        auto id = parse_integer(id_text);
        if (!id || *id < INT32_MIN || *id > INT32_MAX) {
            *exit = usage(("\"" + id_text + "\" is not a control ID").c_str());
            return std::nullopt;
        }
        auto parent = window(named, exit);
        if (!parent)
            return std::nullopt;
        Outcome outcome = sender_.child(*parent, static_cast<int>(*id), timeout_);
        if (!outcome.ok()) {
            *exit = failure(status_of(outcome.status), outcome.status == Status::no_window
                                                           ? "window \"" + named + "\" has no control " + id_text
                                                           : "control " + id_text + ": " + describe(outcome.status));
            return std::nullopt;
        }
        return static_cast<Handle>(outcome.value);
    }

    std::optional<UINT> message(const std::string& name, int* exit)
    {
        if (auto known = winmsg::known_message(name))
            return *known;
        if (!name.empty() && ((name[0] >= '0' && name[0] <= '9') || name[0] == '-')) {
            auto value = parse_integer(name);
            if (!value || *value < 0 || *value > 0xFFFFFFFFll) {
                *exit = usage(("\"" + name + "\" is not a message number").c_str());
                return std::nullopt;
            }
            return static_cast<UINT>(*value);
        }
        SharedAtomTable atoms(directory_);
        if (UINT number = atoms.find_or_add(name))
            return number;
        // A table that cannot be used has said why on stderr already.
        if (atoms.error().empty())
            failure(kNoDesktop, "cannot register message \"" + name + "\": the name is empty or longer than 255 bytes, or the table is full");
        *exit = kNoDesktop;
        return std::nullopt;
    }

    int send(Handle window, UINT msg, WPARAM w, LPARAM l, std::optional<std::string_view> text, Outcome* outcome)
    {
        *outcome = sender_.send(window, msg, w, l, text, kSmtoNormal, timeout_);
        if (!outcome->ok())
            return failure(status_of(outcome->status), "message " + std::to_string(msg) + ": " + describe(outcome->status));
        return kOk;
    }

    int print_text(Handle window)
    {
        Outcome length;
        if (int exit = send(window, kGetTextLength, 0, 0, std::nullopt, &length))
            return exit;
        const auto room = static_cast<WPARAM>(std::min<std::int64_t>(std::max<std::int64_t>(length.value, 0), kMaxText)) + 1;
        Outcome text;
        if (int exit = send(window, kGetText, room, 0, std::nullopt, &text))
            return exit;
        std::printf("%s\n", text.text.c_str());
        return kOk;
    }

    int list()
    {
        for (const WindowInfo& w : sender_.list(timeout_))
            std::printf("0x%" PRIx64 "\t%u\t%s\t%s\n", w.handle, w.pid, w.class_name.c_str(), w.caption.c_str());
        return kOk;
    }

    Sender& sender() { return sender_; }

private:
    const Directory& directory_;
    Sender sender_;
    int timeout_;
};

int run(std::vector<std::string> args)
{
    int timeout = kDefaultTimeout;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s%s", kUsageText, kHelpText);
            return kOk;
        }
        if (args[i] == "--timeout") {
            if (i + 1 == args.size())
                return usage("--timeout needs a number of milliseconds");
            auto ms = parse_integer(args[i + 1]);
            if (!ms || *ms < 0 || *ms > INT32_MAX)
                return usage(("\"" + args[i + 1] + "\" is not a number of milliseconds").c_str());
            timeout = *ms == 0 ? Sender::kNoTimeout : static_cast<int>(*ms);
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            --i;
        }
    }
    if (args.empty())
        return usage("no command");
    const std::string command = args[0];
    const std::size_t operands = args.size() - 1;
    struct Shape {
        const char* name;
        std::size_t least, most;
    };
    const Shape shapes[] = {{"list", 0, 0}, {"send", 2, 4}, {"post", 2, 4}, {"text", 1, 2},
                            {"set-text", 3, 3}, {"click", 2, 2}, {"check", 2, 2}};
    const Shape* shape = nullptr;
    for (const Shape& s : shapes) {
        if (command == s.name)
            shape = &s;
    }
    if (!shape)
        return usage(("unknown command \"" + command + "\"").c_str());
    if (operands < shape->least || operands > shape->most)
        return usage(("wrong number of operands for \"" + command + "\"").c_str());
    std::int64_t params[2] = {0, 0};
    if (command == "send" || command == "post") {
        for (std::size_t i = 3; i < args.size(); ++i) {
            auto value = parse_integer(args[i]);
            if (!value)
                return usage(("\"" + args[i] + "\" is not an integer").c_str());
            params[i - 3] = *value;
        }
    }

    auto directory = Directory::open_default();  // says why on stderr when refused
    if (!directory)
        return kNoDesktop;
    Tool tool(*directory, timeout);
    if (command == "list")
        return tool.list();

    int exit = kOk;
    if (command == "send" || command == "post") {
        auto msg = tool.message(args[2], &exit);
        if (!msg)
            return exit;
        auto window = tool.window(args[1], &exit);
        if (!window)
            return exit;
        const auto w = static_cast<WPARAM>(params[0]);
        const auto l = static_cast<LPARAM>(params[1]);
        if (command == "post") {
            Outcome outcome = tool.sender().post(*window, *msg, w, l);
            return outcome.ok() ? kOk : failure(status_of(outcome.status), describe(outcome.status));
        }
        Outcome outcome;
        if ((exit = tool.send(*window, *msg, w, l, std::nullopt, &outcome)))
            return exit;
        std::printf("%" PRId64 "\n", outcome.value);
        return kOk;
    }
    std::optional<Handle> target = operands >= 2 ? tool.control(args[1], args[2], &exit) : tool.window(args[1], &exit);
    if (!target)
        return exit;
    Outcome outcome;
    if (command == "text")
        return tool.print_text(*target);
    if (command == "set-text")
        return tool.send(*target, kSetText, 0, 0, std::string_view(args[3]), &outcome);
    if (command == "click")
        return tool.send(*target, kClick, 0, 0, std::nullopt, &outcome);
    if ((exit = tool.send(*target, kGetCheck, 0, 0, std::nullopt, &outcome)))
        return exit;
    std::printf("%" PRId64 "\n", outcome.value);
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
