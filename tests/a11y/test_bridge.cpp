// The bridge on a private bus of its own: what the windows report reaches the bus as AT-SPI
// events, and a call from the bus is answered by the windows' thread from its message wait.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <signal.h>
#include <thread>
#include <vector>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "accessibility/accessibility.h"
#include "display/headless.h"
#include "system/backend.h"
#include "process_state.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace {

// A bus daemon of this test's own, with nothing on it that could be started.
class PrivateBus {
public:
    PrivateBus()
    {
        char dir_template[] = "/tmp/quorvel-a11y-bus-XXXXXX";
        dir_ = mkdtemp(dir_template);
        const std::string config = dir_ + "/bus.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        std::fprintf(f,
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     dir_.c_str());
        std::fclose(f);
        const std::string command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" + config;
        FILE* p = popen(command.c_str(), "r");
        char line[512] = "";
        if (p && std::fgets(line, sizeof line, p))
            address_ = std::string(line, std::strcspn(line, "\n"));
        if (p && std::fgets(line, sizeof line, p))
            pid_ = std::atoi(line);
        if (p)
            pclose(p);
    }
    ~PrivateBus()
    {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    const std::string& address() const { return address_; }

private:
    std::string dir_;
    std::string address_;
    int pid_ = 0;
};

// Another client of the bus, as a screen reader would be.
class Listener {
public:
    explicit Listener(const std::string& address)
    {
        conn_ = dbus_connection_open_private(address.c_str(), nullptr);
        if (conn_ && !dbus_bus_register(conn_, nullptr)) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
            conn_ = nullptr;
        }
        if (conn_)
            dbus_bus_add_match(conn_, "type='signal'", nullptr);
    }
    ~Listener()
    {
        if (conn_) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    DBusConnection* conn() const { return conn_; }

    // The next signal of this interface, passing over the others; null once the bridge has long
    // had time to send it.
    DBusMessage* next_signal(const char* iface)
    {
        for (int tries = 0; tries < 100; ++tries) {
            while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
                if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_has_interface(m, iface))
                    return m;
                dbus_message_unref(m);
            }
            dbus_connection_read_write(conn_, 50);
        }
        return nullptr;
    }

    // The next signal of this member, passing over all others.
    DBusMessage* next(const char* member)
    {
        for (;;) {
            DBusMessage* m = next_signal("org.a11y.atspi.Event.Object");
            if (!m || dbus_message_has_member(m, member))
                return m;
            dbus_message_unref(m);
        }
    }

private:
    DBusConnection* conn_ = nullptr;
};

struct Signal {
    std::string path, member, detail;
    int detail1 = 0, detail2 = 0;
    std::string text;  // a string value, when the signal carries one
};

Signal read_signal(DBusMessage* m)
{
    Signal s;
    s.path = dbus_message_get_path(m);
    s.member = dbus_message_get_member(m);
    DBusMessageIter it, v;
    dbus_message_iter_init(m, &it);
    const char* detail = nullptr;
    dbus_int32_t d1 = 0, d2 = 0;
    dbus_message_iter_get_basic(&it, &detail);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &d1);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &d2);
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &v);
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&v, &text);
        s.text = text;
    }
    s.detail = detail;
    s.detail1 = d1;
    s.detail2 = d2;
    dbus_message_unref(m);
    return s;
}

std::string path_of(HWND hwnd)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "/org/a11y/atspi/accessible/%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    return buf;
}

bool mapped_and_watching()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool mapped = false;
    while (std::getline(maps, line))
        mapped |= line.find("libquorvel-atspi") != std::string::npos;
    bool watching = false;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            watching |= std::getline(comm, line) && line == "a11y-watch";
        }
        closedir(d);
    }
    return mapped && watching;
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepare();
        make_windows();
        // What the loop does once the first frame is out.
        EXPECT_FALSE(win32::a11y::listening());
        win32::a11y::start();
    }
    void prepare()
    {
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        setenv("QUORVEL_ACCESSIBILITY", "1", 1);
        setenv("AT_SPI_BUS_ADDRESS", bus_.address().c_str(), 1);
        win32::set_idle_hook(nullptr);
        win32::reset_for_tests();
        win32::set_backend(std::make_unique<display::HeadlessBackend>());
    }
    void make_windows()
    {
        dlg_ = CreateWindowExA(0, "#32770", "Readable", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(dlg_, nullptr);
        check_ = CreateWindowExA(0, "Button", "&Done", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 5, 100,
                                 20, dlg_, reinterpret_cast<HMENU>(1001), nullptr, nullptr);
        edit_ = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 30, 100, 20, dlg_,
                                reinterpret_cast<HMENU>(1003), nullptr, nullptr);
        ASSERT_NE(check_, nullptr);
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override
    {
        win32::reset_for_tests();
        unsetenv("QUORVEL_ACCESSIBILITY");
        unsetenv("AT_SPI_BUS_ADDRESS");
    }

    PrivateBus bus_;
    HWND dlg_ = nullptr;
    HWND check_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(BridgeTest, ReportedChangesReachTheBusAsEvents)
{
    ASSERT_TRUE(win32::a11y::listening()) << "the bridge did not start on the private bus";
    EXPECT_TRUE(mapped_and_watching());
    SetWindowTextA(edit_, "h\xC3\xA9llo!");  // before anyone listens: only the cases below are heard
    Listener reader(bus_.address());
    ASSERT_NE(reader.conn(), nullptr);
    dbus_connection_flush(reader.conn());
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* iface;
        HWND where;
        Signal expected;
    };
    const Case cases[] = {
        {"focus", [&] { win32::a11y::focus_changed(edit_); }, "org.a11y.atspi.Event.Object", edit_,
         {"", "StateChanged", "focused", 1, 0, ""}},
        {"checked", [&] { win32::a11y::state_changed(check_, win32::a11y::State::checked, true); },
         "org.a11y.atspi.Event.Object", check_, {"", "StateChanged", "checked", 1, 0, ""}},
        {"unchecked", [&] { win32::a11y::state_changed(check_, win32::a11y::State::checked, false); },
         "org.a11y.atspi.Event.Object", check_, {"", "StateChanged", "checked", 0, 0, ""}},
        // Offsets in bytes go out in characters: "h\xC3\xA9" is two of them.
        {"inserted", [&] { win32::a11y::text_inserted(edit_, 3, "llo"); }, "org.a11y.atspi.Event.Object", edit_,
         {"", "TextChanged", "insert", 2, 3, "llo"}},
        {"removed", [&] { win32::a11y::text_removed(edit_, 6, "?"); }, "org.a11y.atspi.Event.Object", edit_,
         {"", "TextChanged", "delete", 5, 1, "?"}},
        {"caret", [&] { win32::a11y::caret_moved(edit_, 3); }, "org.a11y.atspi.Event.Object", edit_,
         {"", "TextCaretMoved", "", 2, 0, ""}},
        {"selection", [&] { win32::a11y::selection_changed(edit_); }, "org.a11y.atspi.Event.Object", edit_,
         {"", "TextSelectionChanged", "", 0, 0, ""}},
        {"name", [&] { win32::a11y::name_changed(dlg_); }, "org.a11y.atspi.Event.Object", dlg_,
         {"", "PropertyChange", "accessible-name", 0, 0, "Readable"}},
        {"activated", [&] { win32::a11y::window_activated(dlg_, true); }, "org.a11y.atspi.Event.Window", dlg_,
         {"", "Activate", "", 0, 0, ""}},
        {"created", [&] { win32::a11y::window_created(dlg_); }, "org.a11y.atspi.Event.Window", dlg_,
         {"", "Create", "", 0, 0, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.raise();
        DBusMessage* m = reader.next_signal(c.iface);
        ASSERT_NE(m, nullptr) << "no signal";
        Signal s = read_signal(m);
        EXPECT_EQ(s.path, path_of(c.where));
        EXPECT_EQ(s.member, c.expected.member);
        EXPECT_EQ(s.detail, c.expected.detail);
        EXPECT_EQ(s.detail1, c.expected.detail1);
        EXPECT_EQ(s.detail2, c.expected.detail2);
        EXPECT_EQ(s.text, c.expected.text);
    }
}

// Sends a call just before the thread's message loop goes to sleep and runs the loop until the
// answer is there: only the bridge's watcher can wake that wait for the call, and the answer
// comes from this thread. Another thread waits for the answer (or for the call's own timeout,
// which is the guard against a bridge that never wakes the loop) and ends the loop.
DBusMessage* call_through_loop(DBusConnection* conn, DBusMessage* call)
{
    DBusPendingCall* pending = nullptr;
    std::atomic<bool> answered{false};
    std::thread waiter;
    win32::set_idle_hook([&] {
        const bool served = win32::a11y::serve();
        if (!pending) {
            EXPECT_TRUE(dbus_connection_send_with_reply(conn, call, &pending, 10000));
            dbus_connection_flush(conn);
            waiter = std::thread([&] {
                dbus_pending_call_block(pending);
                answered = true;
                win32::wake_display();
            });
        }
        if (answered)
            PostQuitMessage(0);
        return served || answered;
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    win32::set_idle_hook(nullptr);
    waiter.join();
    dbus_message_unref(call);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    return reply;
}

TEST_F(BridgeTest, ACallIsAnsweredFromTheMessageWait)
{
    ASSERT_TRUE(win32::a11y::listening());
    Listener reader(bus_.address());
    ASSERT_NE(reader.conn(), nullptr);
    // The bridge's name on the bus: the only other client there.
    DBusMessage* names = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListNames");
    DBusMessage* list = dbus_connection_send_with_reply_and_block(reader.conn(), names, 5000, nullptr);
    dbus_message_unref(names);
    ASSERT_NE(list, nullptr);
    std::string bridge;
    DBusMessageIter it, a;
    dbus_message_iter_init(list, &it);
    dbus_message_iter_recurse(&it, &a);
    for (; dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRING; dbus_message_iter_next(&a)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&a, &name);
        if (name[0] == ':' && name != std::string(dbus_bus_get_unique_name(reader.conn())))
            bridge = name;
    }
    dbus_message_unref(list);
    ASSERT_FALSE(bridge.empty());

    SendMessageA(check_, BM_SETCHECK, BST_CHECKED, 0);
    DBusMessage* call = dbus_message_new_method_call(bridge.c_str(), path_of(check_).c_str(),
                                                     "org.a11y.atspi.Accessible", "GetState");
    DBusMessage* reply = call_through_loop(reader.conn(), call);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(dbus_message_get_type(reply), DBUS_MESSAGE_TYPE_METHOD_RETURN);
    dbus_message_iter_init(reply, &it);
    dbus_message_iter_recurse(&it, &a);
    dbus_uint32_t low = 0;
    dbus_message_iter_get_basic(&a, &low);
    dbus_message_unref(reply);
    EXPECT_TRUE(low & (1u << 4)) << "checked";
    EXPECT_TRUE(low & (1u << 11)) << "focusable";

    // The name of a check box is its text without the mnemonic mark.
    call = dbus_message_new_method_call(bridge.c_str(), path_of(check_).c_str(), "org.freedesktop.DBus.Properties",
                                        "Get");
    const char* iface = "org.a11y.atspi.Accessible";
    const char* prop = "Name";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
    reply = call_through_loop(reader.conn(), call);
    ASSERT_NE(reply, nullptr);
    DBusMessageIter v;
    dbus_message_iter_init(reply, &it);
    dbus_message_iter_recurse(&it, &v);
    const char* name = nullptr;
    dbus_message_iter_get_basic(&v, &name);
    EXPECT_STREQ(name, "Done");
    dbus_message_unref(reply);

    // No object but this process's own windows: not one that is gone, not another process's
    // (which would cost a question to that process), not the desktop, not a number at all.
    const std::string gone = path_of(edit_);
    DestroyWindow(edit_);
    const std::string paths[] = {
        gone,
        path_of(reinterpret_cast<HWND>((static_cast<UINT_PTR>(0x7FFE) << 32) | 0x10)),
        path_of(GetDesktopWindow()),
        "/org/a11y/atspi/accessible/0",
        "/org/a11y/atspi/accessible/zz",
        "/org/a11y/atspi/accessible/12/34",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        call = dbus_message_new_method_call(bridge.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetRole");
        reply = call_through_loop(reader.conn(), call);
        ASSERT_NE(reply, nullptr);
        EXPECT_STREQ(dbus_message_get_error_name(reply), DBUS_ERROR_UNKNOWN_OBJECT);
        dbus_message_unref(reply);
    }
}

class DeferredStart : public BridgeTest {
protected:
    void SetUp() override { prepare(); }
};

// The program's loop starts the bridge on its own, once the first frame has been presented, and
// the idle step that was there before keeps running.
TEST_F(DeferredStart, TheLoopStartsTheBridgeAfterTheFirstFrameAndKeepsItsOwnIdleStep)
{
    auto& display = static_cast<display::HeadlessBackend&>(win32::backend());
    std::vector<bool> listening_at_step;
    std::vector<int> presents_at_step;
    win32::set_idle_hook([&] {
        listening_at_step.push_back(win32::a11y::listening());
        presents_at_step.push_back(display.counters().presents);
        if (win32::a11y::listening() || listening_at_step.size() > 10) {
            PostQuitMessage(0);
            return true;
        }
        return false;
    });
    make_windows();
    EXPECT_FALSE(win32::a11y::listening());
    // A guard, so that a bridge that never starts fails here instead of hanging the loop.
    const UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && !(msg.message == WM_TIMER && msg.wParam == guard))
        DispatchMessageA(&msg);
    KillTimer(nullptr, guard);
    win32::set_idle_hook(nullptr);
    ASSERT_GE(listening_at_step.size(), 3u) << "the program's own idle step stopped running";
    EXPECT_FALSE(listening_at_step[0]);
    EXPECT_FALSE(listening_at_step[1]);
    EXPECT_TRUE(listening_at_step.back());
    EXPECT_GT(presents_at_step[1], 0) << "the first frame was out before the bridge started";
}

// The check boxes and edits tell of their changes themselves, focused or not: a change of text as
// a removal and an insertion (in characters), the caret, the selection; a password's text goes
// out as marks. The idle step follows the focus.
TEST_F(BridgeTest, TheControlsTellOfTheirChangesAndTheIdleStepFollowsTheFocus)
{
    ASSERT_TRUE(win32::a11y::listening());
    HWND password = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, 5, 60, 100, 20,
                                    dlg_, reinterpret_cast<HMENU>(1004), nullptr, nullptr);
    ASSERT_NE(password, nullptr);
    Listener reader(bus_.address());
    ASSERT_NE(reader.conn(), nullptr);
    dbus_connection_flush(reader.conn());

    struct Case {
        const char* what;
        std::function<void()> change;
        HWND where;
        Signal expected;
    };
    const Case cases[] = {
        {"focus", [&] { SetFocus(edit_); }, edit_, {"", "StateChanged", "focused", 1, 0, ""}},
        {"typed", [&] { SetWindowTextA(edit_, "h\xC3\xA9llo"); }, edit_, {"", "TextChanged", "insert", 0, 5, "h\xC3\xA9llo"}},
        // WM_SETTEXT replaces the whole text.
        {"replaced: removed", [&] { SetWindowTextA(edit_, "hallo"); }, edit_,
         {"", "TextChanged", "delete", 0, 5, "h\xC3\xA9llo"}},
        {"replaced: inserted", [] {}, edit_, {"", "TextChanged", "insert", 0, 5, "hallo"}},
        {"caret", [&] { SendMessageA(edit_, EM_SETSEL, 2, 2); }, edit_, {"", "TextCaretMoved", "", 2, 0, ""}},
        {"selected", [&] { SendMessageA(edit_, EM_SETSEL, 0, 4); }, edit_, {"", "TextSelectionChanged", "", 0, 0, ""}},
        {"typed over a selection: removed", [&] {
             SendMessageA(edit_, EM_SETSEL, 1, 2);
             SendMessageA(edit_, WM_CHAR, 'e', 0);
         }, edit_, {"", "TextChanged", "delete", 1, 1, "a"}},
        {"typed over a selection: inserted", [] {}, edit_, {"", "TextChanged", "insert", 1, 1, "e"}},
        {"undone: removed", [&] { SendMessageA(edit_, EM_UNDO, 0, 0); }, edit_, {"", "TextChanged", "delete", 1, 1, "e"}},
        {"undone: inserted", [] {}, edit_, {"", "TextChanged", "insert", 1, 1, "a"}},
        {"a field without the focus tells too", [&] {
             SendMessageA(edit_, EM_SETSEL, 2, 2);
             SetFocus(check_);
             SendMessageA(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("!"));
         }, edit_, {"", "TextChanged", "insert", 2, 1, "!"}},
        // The box tells of its own check, focused or not (a button beside it may tick it).
        {"checked", [&] { SendMessageA(check_, BM_SETCHECK, BST_CHECKED, 0); }, check_,
         {"", "StateChanged", "checked", 1, 0, ""}},
        {"unchecked by a click", [&] {
             SetFocus(edit_);
             SendMessageA(check_, BM_CLICK, 0, 0);
         }, check_, {"", "StateChanged", "checked", 0, 0, ""}},
        {"renamed", [&] { SetWindowTextA(check_, "&Renamed"); }, check_,
         {"", "PropertyChange", "accessible-name", 0, 0, "Renamed"}},
        {"password", [&] {
             SetFocus(password);
             win32::a11y::serve();
             SetWindowTextA(password, "s\xC3\xA9" "cret");
         }, password, {"", "TextChanged", "insert", 0, 6, "******"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        win32::a11y::serve();
        DBusMessage* m = reader.next(c.expected.member.c_str());
        while (m && (dbus_message_get_path(m) != path_of(c.where) ||
                     (c.expected.member == "StateChanged" &&
                      std::string(read_signal(dbus_message_ref(m)).detail) != c.expected.detail))) {
            dbus_message_unref(m);
            m = reader.next(c.expected.member.c_str());
        }
        ASSERT_NE(m, nullptr) << "no signal";
        Signal s = read_signal(m);
        EXPECT_EQ(s.detail, c.expected.detail);
        EXPECT_EQ(s.detail1, c.expected.detail1);
        EXPECT_EQ(s.detail2, c.expected.detail2);
        EXPECT_EQ(s.text, c.expected.text);
    }
}

}  // namespace
