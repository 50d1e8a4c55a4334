#include "driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "display/png.h"
#include "system/backend.h"
#include "win32/platform.h"
#include "window/wnd.h"

namespace qtest {

namespace {

// A runaway loop (a window that invalidates itself while painting, say) must end the test, not
// the machine's patience.
constexpr int kMaxMessagesPerRun = 200000;
// Every wait of the display is cut short after this, so that a loop that sleeps with nothing to
// wake it cannot hang the suite; the loop then goes idle again and the driver ends it.
constexpr int kWaitCapMs = 2000;

// Loop idles in a row, each ended by the driver, after which the loop is taken to be beyond
// ending and the test program stops rather than hang.
constexpr int kMaxIdleEpisodes = 20;

Driver* g_current = nullptr;

unsigned modifier_of(int vk) {
    switch (vk) {
    case VK_SHIFT: return display::ModShift;
    case VK_CONTROL: return display::ModCtrl;
    case VK_MENU: return display::ModAlt;
    default: return 0;
    }
}

// The character a key types by itself on a plain US layout, or 0.
char typed_by(int vk, unsigned modifiers) {
    if (modifiers & (display::ModCtrl | display::ModAlt | display::ModSuper)) return 0;
    const bool shift = modifiers & display::ModShift;
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9' && !shift) return static_cast<char>(vk);
    if (vk == VK_SPACE) return ' ';
    return 0;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

Driver::Driver() {
    if (g_current) ADD_FAILURE() << "two qtest::Driver objects at once; the second replaces the first";
    g_current = this;
    start();
}

Driver::~Driver() {
    finish();
    if (g_current == this) g_current = nullptr;
}

void Driver::restart() {
    finish();
    steps_.clear();
    quit_code_.reset();
    modifiers_ = buttons_ = 0;
    stuck_ = nullptr;
    escalation_ = episodes_ = 0;
    start();
}

void Driver::start() {
    win32::set_idle_hook(nullptr);
    win32::reset_for_tests();
    auto backend = std::make_unique<display::HeadlessBackend>();
    display_ = backend.get();
    display_->set_wait_cap(kWaitCapMs);
    win32::set_backend(std::move(backend));
    win32::set_idle_hook([this] { return on_idle(); });
}

void Driver::finish() {
    if (!steps_.empty()) {
        ADD_FAILURE() << steps_.size() << " queued step(s) never ran: no message loop went idle after they were queued";
    }
    save_surfaces_of_failed_test();
    win32::set_idle_hook(nullptr);
    win32::reset_for_tests();
}

// With QUORVEL_TEST_SCREENSHOTS=<folder>, a failed test leaves a picture of every surface there.
void Driver::save_surfaces_of_failed_test() const {
    const char* folder = std::getenv("QUORVEL_TEST_SCREENSHOTS");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!folder || !*folder || !test || !::testing::Test::HasFailure()) return;
    for (display::SurfaceId id : display_->surface_ids()) {
        const std::string name = std::string(folder) + "/" + test->test_suite_name() + "." + test->name() +
                                 "-" + std::to_string(id) + ".png";
        display_->screenshot(id, name);
    }
}

int Driver::run_until_idle() {
    new_episode();
    int dispatched = 0;
    for (;;) {
        win32::pump_display_events();
        MSG msg{};
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (msg.message == WM_QUIT) {
            quit_code_ = static_cast<int>(msg.wParam);
            break;
        }
        if (++dispatched > kMaxMessagesPerRun) {
            ADD_FAILURE() << "run_until_idle: still busy after " << kMaxMessagesPerRun
                          << " messages (last 0x" << std::hex << msg.message << std::dec << " to \""
                          << text_of(msg.hwnd) << "\")";
            break;
        }
        // Modeless dialogs get their keyboard interface, as in any application's loop.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && class_of(root) == "#32770" && IsDialogMessage(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    win32::present_drawn_surfaces();
    return dispatched;
}

void Driver::then(std::function<void()> step) {
    new_episode();
    steps_.push_back(std::move(step));
}

bool Driver::on_idle() {
    if (!steps_.empty()) {
        auto step = std::move(steps_.front());
        steps_.pop_front();
        new_episode();
        step();
        return true;
    }
    // Nothing left to do, so this loop would wait for a person. End it: first as the person
    // would (Esc, or the close box of a dialog), then by WM_QUIT, which every loop obeys.
    HWND window = active();
    if (escalation_ == 1 && window == stuck_ && IsWindow(window)) {
        escalation_ = 0;
        PostQuitMessage(0);
        return true;
    }
    if (++episodes_ > kMaxIdleEpisodes) {
        std::fprintf(stderr, "qtest::Driver: a message loop keeps going idle and cannot be ended\n");
        std::abort();
    }
    ADD_FAILURE() << "a message loop went idle with no test step left to run; ending it "
                  << "(active window \"" << text_of(window) << "\", class " << class_of(window) << ")";
    stuck_ = window;
    if (window) {
        escalation_ = 1;
        PostMessage(window, WM_COMMAND, IDCANCEL, 0);
    } else {
        escalation_ = 0;
        PostQuitMessage(0);
    }
    return true;
}

void Driver::new_episode() {
    escalation_ = 0;
    episodes_ = 0;
    stuck_ = nullptr;
}

void Driver::push(display::Event event) {
    new_episode();
    display_->inject(std::move(event));
}

display::SurfaceId Driver::keyboard_surface() const {
    if (display::SurfaceId s = surface_of(active())) return s;
    auto stack = display_->stacking();
    return stack.empty() ? 0 : stack.back();
}

void Driver::key_down(int vk) {
    modifiers_ |= modifier_of(vk);
    display::Event e;
    e.type = display::EventType::KeyDown;
    e.surface = keyboard_surface();
    e.vk = vk;
    e.modifiers = modifiers_;
    push(std::move(e));
}

void Driver::key_up(int vk) {
    modifiers_ &= ~modifier_of(vk);
    display::Event e;
    e.type = display::EventType::KeyUp;
    e.surface = keyboard_surface();
    e.vk = vk;
    e.modifiers = modifiers_;
    push(std::move(e));
}

void Driver::key(int vk, unsigned modifiers) {
    static constexpr struct { unsigned bit; int vk; } kModifierKeys[] = {
        {display::ModCtrl, VK_CONTROL}, {display::ModShift, VK_SHIFT}, {display::ModAlt, VK_MENU}};
    std::vector<int> pressed;
    for (auto m : kModifierKeys) {
        if ((modifiers & m.bit) && !(modifiers_ & m.bit)) {
            key_down(m.vk);
            pressed.push_back(m.vk);
        }
    }
    key_down(vk);
    if (char c = typed_by(vk, modifiers_)) type(std::string(1, c));
    key_up(vk);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) key_up(*it);
}

void Driver::type(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        display::Event e;
        e.type = display::EventType::Text;
        e.surface = keyboard_surface();
        e.text = utf8.substr(i, n);
        push(std::move(e));
        i += n;
    }
}

void Driver::mouse(display::EventType type, HWND hwnd, int x, int y, int button) {
    const POINT p = to_surface(hwnd, x, y);
    display::Event e;
    e.type = type;
    e.surface = surface_of(hwnd);
    e.x = p.x;
    e.y = p.y;
    e.button = type == display::EventType::MouseMove ? 0 : button;
    e.buttons = buttons_;
    e.modifiers = modifiers_;
    if (!e.surface) ADD_FAILURE() << "mouse input for a window without a surface (\"" << text_of(hwnd) << "\")";
    push(std::move(e));
}

void Driver::mouse_move(HWND hwnd, int x, int y) { mouse(display::EventType::MouseMove, hwnd, x, y, 0); }

void Driver::mouse_down(HWND hwnd, int x, int y, int button) {
    buttons_ |= 1u << (button - 1);
    mouse(display::EventType::MouseDown, hwnd, x, y, button);
}

void Driver::mouse_up(HWND hwnd, int x, int y, int button) {
    buttons_ &= ~(1u << (button - 1));
    mouse(display::EventType::MouseUp, hwnd, x, y, button);
}

void Driver::click(HWND hwnd, int x, int y, int button) {
    mouse_move(hwnd, x, y);
    mouse_down(hwnd, x, y, button);
    mouse_up(hwnd, x, y, button);
}

void Driver::window_event(display::EventType type, HWND top_level) {
    display::Event e;
    e.type = type;
    e.surface = surface_of(top_level);
    push(std::move(e));
}

void Driver::close(HWND top_level) { window_event(display::EventType::CloseRequest, top_level); }

void Driver::minimize(HWND top_level) { window_event(display::EventType::Minimized, top_level); }

void Driver::restore(HWND top_level) { window_event(display::EventType::Restored, top_level); }

void Driver::expose(HWND top_level) { window_event(display::EventType::Exposed, top_level); }

HWND Driver::active() { return GetActiveWindow(); }
HWND Driver::focus() { return GetFocus(); }

std::string Driver::text_of(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return {};
    const int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return text;
}

std::string Driver::class_of(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return {};
    char name[256] = {};
    const int got = GetClassName(hwnd, name, sizeof name);
    return std::string(name, static_cast<std::size_t>(got < 0 ? 0 : got));
}

bool Driver::is_checked(HWND hwnd) { return SendMessage(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

display::SurfaceId Driver::surface_of(HWND hwnd) {
    win32::Wnd* w = win32::wnd_from_handle(hwnd);
    if (!w) return 0;
    win32::Wnd* top = win32::top_level_of(w);
    return top ? top->surface : 0;
}

const display::HeadlessSurface* Driver::surface_state(HWND hwnd) const {
    return display_->surface(surface_of(hwnd));
}

POINT Driver::to_surface(HWND hwnd, int x, int y) {
    // A top-level window's rectangle is its client area, in screen coordinates, and its surface
    // covers exactly that.
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    RECT top{};
    GetWindowRect(GetAncestor(hwnd, GA_ROOT), &top);
    return POINT{p.x - top.left, p.y - top.top};
}

COLORREF Driver::pixel(HWND hwnd, int x, int y) const {
    const POINT p = to_surface(hwnd, x, y);
    auto value = display_->pixel(surface_of(hwnd), p.x, p.y);
    if (!value) return CLR_INVALID;
    return RGB(*value >> 16 & 0xFF, *value >> 8 & 0xFF, *value & 0xFF);
}

bool Driver::screenshot(HWND hwnd, const std::string& png_path) const {
    display::PixelBuffer all = display_->pixels(surface_of(hwnd));
    if (!all.pixels) return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    const POINT origin = to_surface(hwnd, 0, 0);
    const int left = std::max(0, static_cast<int>(origin.x));
    const int top = std::max(0, static_cast<int>(origin.y));
    const int right = std::min(all.width, static_cast<int>(origin.x + client.right));
    const int bottom = std::min(all.height, static_cast<int>(origin.y + client.bottom));
    if (right <= left || bottom <= top) return false;
    display::PixelBuffer part{all.row(top) + left, right - left, bottom - top, all.stride};
    return display::write_png(png_path, part);
}

}  // namespace qtest
