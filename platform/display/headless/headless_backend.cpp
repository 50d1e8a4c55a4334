#include "display/headless.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "display/termination.h"

namespace display {

HeadlessBackend::HeadlessBackend() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    register_termination_wake(this);
}

HeadlessBackend::~HeadlessBackend() {
    withdraw_termination_wake(this);
    if (wake_fd_ >= 0) close(wake_fd_);
}

void HeadlessBackend::push_termination_locked(SurfaceId id) {
    Event e;
    e.type = EventType::CloseRequest;
    e.surface = id;
    e.termination = true;
    push_event_locked(std::move(e));
}

Rect HeadlessBackend::screen() const {
    std::lock_guard lock(mutex_);
    return screen_;
}

Rect HeadlessBackend::work_area() const {
    std::lock_guard lock(mutex_);
    return work_area_;
}

int HeadlessBackend::dpi() const {
    std::lock_guard lock(mutex_);
    ++counters_.dpi_queries;
    return dpi_;
}

int HeadlessBackend::colour_depth() const {
    std::lock_guard lock(mutex_);
    return colour_depth_;
}

void HeadlessBackend::set_colour_depth(int bits) {
    std::lock_guard lock(mutex_);
    colour_depth_ = bits;
}

HeadlessSurface* HeadlessBackend::find(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

const HeadlessSurface* HeadlessBackend::find(SurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

static std::size_t area_of(const Rect& r) {
    if (r.empty()) return 0;
    return static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
}

SurfaceId HeadlessBackend::create_surface(const SurfaceDesc& desc) {
    std::lock_guard lock(mutex_);
    SurfaceId id = next_id_++;
    HeadlessSurface& s = surfaces_[id];
    s.id = id;
    s.desc = desc;
    s.frame = desc.frame;
    s.title = desc.title;
    s.owner = desc.owner;
    s.pixels.assign(area_of(desc.frame), kBlankPixel);
    stacking_.push_back(id);
    keep_popups_on_top_locked();
    ++counters_.surfaces_created;
    return id;
}

void HeadlessBackend::destroy_surface(SurfaceId id) {
    std::lock_guard lock(mutex_);
    if (surfaces_.erase(id) == 0) return;
    std::erase(stacking_, id);
    // Whatever the desktop still had to say about the surface goes with it.
    std::erase_if(events_, [id](const Event& e) { return e.surface == id; });
    ++counters_.surfaces_destroyed;
}

void HeadlessBackend::set_title(SurfaceId id, const std::string& title) {
    std::lock_guard lock(mutex_);
    if (HeadlessSurface* s = find(id)) s->title = title;
}

void HeadlessBackend::set_frame(SurfaceId id, const Rect& frame) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s) return;
    const int old_w = s->frame.empty() ? 0 : s->frame.width;
    const int old_h = s->frame.empty() ? 0 : s->frame.height;
    const int new_w = frame.empty() ? 0 : frame.width;
    const int new_h = frame.empty() ? 0 : frame.height;
    if (old_w != new_w || old_h != new_h) {
        // Keep what overlaps, as a window that grows keeps its old contents until repainted.
        std::vector<std::uint32_t> grown(area_of(frame), kBlankPixel);
        const int keep_w = std::min(old_w, new_w);
        const int keep_h = std::min(old_h, new_h);
        for (int y = 0; y < keep_h; ++y) {
            std::copy_n(s->pixels.begin() + static_cast<std::ptrdiff_t>(y) * old_w, keep_w,
                        grown.begin() + static_cast<std::ptrdiff_t>(y) * new_w);
        }
        s->pixels = std::move(grown);
    }
    s->frame = frame;
}

void HeadlessBackend::show(SurfaceId id, bool visible) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s) return;
    s->visible = visible;
    if (visible && termination_pending_) {
        termination_pending_ = false;
        push_termination_locked(id);
    }
}

void HeadlessBackend::minimize(SurfaceId id) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s || s->minimized) return;
    Event e;
    e.type = EventType::Minimized;
    e.surface = id;
    apply_desktop_state_locked(e);
    push_event_locked(std::move(e));
}

void HeadlessBackend::restore(SurfaceId id) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s || !s->minimized) return;
    Event e;
    e.type = EventType::Restored;
    e.surface = id;
    apply_desktop_state_locked(e);
    push_event_locked(std::move(e));
}

void HeadlessBackend::raise(SurfaceId id) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s) return;
    ++s->raise_count;
    std::erase(stacking_, id);
    stacking_.push_back(id);
    keep_popups_on_top_locked();
}

void HeadlessBackend::keep_popups_on_top_locked() {
    std::stable_partition(stacking_.begin(), stacking_.end(), [this](SurfaceId id) {
        const HeadlessSurface* s = find(id);
        return !s || !s->desc.popup;
    });
}

void HeadlessBackend::set_icon(SurfaceId id, const IconPixels& big, const IconPixels& small) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s) return;
    if (big.valid()) {
        s->icon = big.argb;
        s->icon_width = big.width;
        s->icon_height = big.height;
    } else {
        s->icon.clear();
        s->icon_width = s->icon_height = 0;
    }
    s->small_icon = small.valid() ? small : IconPixels{};
}

PixelBuffer HeadlessBackend::pixels(SurfaceId id) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s || s->pixels.empty()) return {};
    return PixelBuffer{s->pixels.data(), s->frame.width, s->frame.height, s->frame.width};
}

void HeadlessBackend::present(SurfaceId id, const std::vector<Rect>& changed) {
    std::lock_guard lock(mutex_);
    HeadlessSurface* s = find(id);
    if (!s) return;
    ++s->present_count;
    s->last_presented = changed;
    ++counters_.presents;
}

bool HeadlessBackend::wait(int timeout_ms) {
    watch_termination_signals();
    std::unique_lock lock(mutex_);
    ++counters_.waits;
    auto ready = [this] { return woken_ || !events_.empty(); };
    int limit = timeout_ms;
    bool capped = false;
    if (wait_cap_ms_ >= 0 && (limit < 0 || limit > wait_cap_ms_)) {
        limit = wait_cap_ms_;
        capped = true;
    }
    bool watched_ready = false;
    if (!ready() && limit == 0 && watched_fd_ >= 0) {
        pollfd fd{watched_fd_, POLLIN, 0};
        watched_ready = poll(&fd, 1, 0) > 0;
    } else if (!ready() && limit != 0) {
        ++counters_.blocked;
        ++sleepers_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        while (!ready()) {
            int left = -1;
            if (limit >= 0) {
                const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
            }
            pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {watched_fd_, POLLIN, 0}};
            const nfds_t count = watched_fd_ >= 0 ? 2 : 1;
            lock.unlock();
            const int got = poll(fds, count, left);
            lock.lock();
            if (got < 0 && errno == EINTR) continue;
            ++counters_.wakeups;
            if (got <= 0) break;  // the time is up (or poll failed, which must not spin)
            // Going back to sleep, this thread takes the signal down; returning, it leaves it
            // to the last sleeper, so that every other sleeper looks too.
            if (!ready()) drain_wake_fd_locked();
            if (count == 2 && fds[1].revents) {
                watched_ready = true;
                break;
            }
        }
        if (--sleepers_ == 0) drain_wake_fd_locked();
    }
    const bool result = ready() || watched_ready;
    if (!result && capped) ++counters_.capped;
    woken_ = false;
    return result;
}

void HeadlessBackend::signal_sleepers_locked() {
    // A wait that is not asleep yet looks at the state under the lock before it sleeps.
    if (sleepers_ == 0 || wake_fd_set_) return;
    const std::uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) wake_fd_set_ = true;
}

void HeadlessBackend::drain_wake_fd_locked() {
    if (!wake_fd_set_) return;
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
    wake_fd_set_ = false;
}

void HeadlessBackend::wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    ++counters_.wakes;
    signal_sleepers_locked();
}

bool HeadlessBackend::watch_in_wait(int fd) {
    std::lock_guard lock(mutex_);
    watched_fd_ = fd;
    return true;
}

bool HeadlessBackend::poll_event(Event& out) {
    std::lock_guard lock(mutex_);
    if (take_termination_request()) {
        // As a desktop tells it: every shown surface, the newest first, or the next one shown.
        bool told = false;
        for (auto it = surfaces_.rbegin(); it != surfaces_.rend(); ++it) {
            if (!it->second.visible) continue;
            push_termination_locked(it->first);
            told = true;
        }
        if (!told) termination_pending_ = true;
    }
    if (events_.empty()) return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
}

void HeadlessBackend::push_event_locked(Event event) {
    events_.push_back(std::move(event));
    signal_sleepers_locked();
}

void HeadlessBackend::apply_desktop_state_locked(const Event& event) {
    HeadlessSurface* s = find(event.surface);
    if (!s) return;
    if (event.type == EventType::Minimized) s->minimized = true;
    if (event.type == EventType::Restored) s->minimized = false;
}

void HeadlessBackend::inject(Event event) {
    std::lock_guard lock(mutex_);
    apply_desktop_state_locked(event);
    push_event_locked(std::move(event));
}

void HeadlessBackend::start_text_input(SurfaceId id, const Rect& caret) {
    std::lock_guard lock(mutex_);
    // Only one field has the input method at a time.
    for (auto& [sid, s] : surfaces_) s.text_input = false;
    if (HeadlessSurface* s = find(id)) {
        s->text_input = true;
        s->caret = caret;
    }
}

void HeadlessBackend::stop_text_input() {
    std::lock_guard lock(mutex_);
    for (auto& [sid, s] : surfaces_) s.text_input = false;
}

std::optional<std::string> HeadlessBackend::read_clipboard_text() {
    std::lock_guard lock(mutex_);
    ++counters_.clipboard_reads;
    if (clipboard_unreadable_) return std::nullopt;
    return clipboard_;
}

void HeadlessBackend::set_clipboard_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

std::optional<std::string> HeadlessBackend::read_primary_selection_text() {
    std::lock_guard lock(mutex_);
    ++counters_.primary_reads;
    if (primary_unreadable_) return std::nullopt;
    return primary_;
}

void HeadlessBackend::set_primary_selection_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    primary_ = text;
}

void HeadlessBackend::set_unreadable(bool clipboard, bool primary) {
    std::lock_guard lock(mutex_);
    clipboard_unreadable_ = clipboard;
    primary_unreadable_ = primary;
}

bool HeadlessBackend::beep() {
    std::lock_guard lock(mutex_);
    ++counters_.beeps;
    return true;
}

bool HeadlessBackend::screenshot(SurfaceId id, const std::string& png_path) {
    PixelBuffer buffer = pixels(id);
    if (!buffer.pixels) return false;
    return write_png(png_path, buffer);
}

void HeadlessBackend::set_screen(const Rect& screen, const Rect& work_area) {
    std::lock_guard lock(mutex_);
    screen_ = screen;
    work_area_ = work_area;
}

void HeadlessBackend::set_dpi(int dpi, bool notify) {
    std::lock_guard lock(mutex_);
    dpi_ = dpi;
    if (!notify) return;
    for (SurfaceId id : stacking_) {
        Event e;
        e.type = EventType::DpiChanged;
        e.surface = id;
        push_event_locked(std::move(e));
    }
}

void HeadlessBackend::set_wait_cap(int max_ms) {
    std::lock_guard lock(mutex_);
    wait_cap_ms_ = max_ms;
}

const HeadlessSurface* HeadlessBackend::surface(SurfaceId id) const {
    std::lock_guard lock(mutex_);
    return find(id);
}

std::vector<SurfaceId> HeadlessBackend::surface_ids() const {
    std::lock_guard lock(mutex_);
    std::vector<SurfaceId> ids;
    for (const auto& [id, s] : surfaces_) ids.push_back(id);  // ids only grow: creation order
    return ids;
}

std::vector<SurfaceId> HeadlessBackend::stacking() const {
    std::lock_guard lock(mutex_);
    return stacking_;
}

std::optional<std::uint32_t> HeadlessBackend::pixel(SurfaceId id, int x, int y) const {
    std::lock_guard lock(mutex_);
    const HeadlessSurface* s = find(id);
    if (!s || x < 0 || y < 0 || x >= s->frame.width || y >= s->frame.height) return std::nullopt;
    return s->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->frame.width) +
                     static_cast<std::size_t>(x)];
}

std::size_t HeadlessBackend::pending_events() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

HeadlessBackend::Counters HeadlessBackend::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

int HeadlessBackend::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

}  // namespace display
