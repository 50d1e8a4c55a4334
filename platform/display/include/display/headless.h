// A display that exists only in memory: surfaces are pixel arrays, input is whatever a test
// injects, and everything the windowing layer asks of it is recorded so that a test can look.
//
// Surfaces start white (kBlankPixel). Events, wake-ups and the counters are thread-safe; the
// surfaces themselves belong to the user-interface thread like those of a real display.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"

namespace display {

// What the headless display knows about one surface.
struct HeadlessSurface {
    SurfaceId id = 0;
    SurfaceDesc desc;               // as created; frame and title below follow later changes
    Rect frame;
    std::string title;
    bool visible = false;
    bool minimized = false;
    SurfaceId owner = 0;
    int icon_width = 0;               // the big icon
    int icon_height = 0;
    std::vector<std::uint32_t> icon;  // 0xAARRGGBB; empty: no icon
    IconPixels small_icon;            // empty: none of its own
    bool text_input = false;
    Rect caret;                     // last caret given to start_text_input
    std::vector<std::uint32_t> pixels;  // frame.width * frame.height, 0x00RRGGBB
    int present_count = 0;
    std::vector<Rect> last_presented;  // the rectangles of the latest present()
    int raise_count = 0;
};

class HeadlessBackend : public Backend {
public:
    static constexpr std::uint32_t kBlankPixel = 0x00FFFFFF;

    HeadlessBackend();
    ~HeadlessBackend() override;

    const char* name() const override { return "headless"; }
    Rect screen() const override;
    Rect work_area() const override;
    int dpi() const override;
    int colour_depth() const override;

    SurfaceId create_surface(const SurfaceDesc& desc) override;
    void destroy_surface(SurfaceId id) override;
    void set_title(SurfaceId id, const std::string& title) override;
    void set_frame(SurfaceId id, const Rect& frame) override;
    void show(SurfaceId id, bool visible) override;
    // Like a desktop, minimising and restoring report themselves back as events, once per change.
    void minimize(SurfaceId id) override;
    void restore(SurfaceId id) override;
    void raise(SurfaceId id) override;
    using Backend::set_icon;
    // Records both; an icon whose pixels do not match its size is recorded as none.
    void set_icon(SurfaceId id, const IconPixels& big, const IconPixels& small) override;
    PixelBuffer pixels(SurfaceId id) override;
    void present(SurfaceId id, const std::vector<Rect>& changed) override;

    // Sleeps in poll() on its own wake-up descriptor and the watched one.
    bool wait(int timeout_ms) override;
    void wake() override;
    bool watch_in_wait(int fd) override;
    bool poll_event(Event& out) override;

    void start_text_input(SurfaceId id, const Rect& caret) override;
    void stop_text_input() override;

    std::optional<std::string> read_clipboard_text() override;
    void set_clipboard_text(const std::string& text) override;
    std::optional<std::string> read_primary_selection_text() override;
    void set_primary_selection_text(const std::string& text) override;
    // Counted (Counters::beeps); the headless display always "sounds".
    bool beep() override;

    bool screenshot(SurfaceId id, const std::string& png_path) override;

    // --- Set-up by tests -------------------------------------------------------------------
    void set_screen(const Rect& screen, const Rect& work_area);
    // Changes the DPI; with notify, also queues a DpiChanged event for every surface.
    void set_dpi(int dpi, bool notify = false);
    // Bits per pixel the display reports (32 unless set).
    void set_colour_depth(int bits);
    // Queues input as the desktop would report it. Thread-safe; wakes a waiting wait().
    // Minimized and Restored also change the surface's state, since the desktop did it.
    void inject(Event event);
    // Makes reads of the clipboard or the primary selection fail (as with an owner that does
    // not answer) until called again with false.
    void set_unreadable(bool clipboard, bool primary);
    // Caps every wait() (also those without a limit) so that a test that forgot to queue input
    // ends instead of hanging; -1 removes the cap. Capped waits are counted.
    void set_wait_cap(int max_ms);

    // --- Inspection ------------------------------------------------------------------------
    // Null for an id that is not (or no longer) a surface.
    const HeadlessSurface* surface(SurfaceId id) const;
    std::vector<SurfaceId> surface_ids() const;    // in creation order
    // Raise order: last raised (or created) last; pop-up surfaces stay above all others.
    std::vector<SurfaceId> stacking() const;
    // The pixel at (x, y) of a surface, or nullopt outside it.
    std::optional<std::uint32_t> pixel(SurfaceId id, int x, int y) const;
    std::size_t pending_events() const;

    struct Counters {
        int waits = 0;          // calls of wait()
        int blocked = 0;        // times a wait() actually went to sleep
        int wakeups = 0;        // times a sleeping wait() woke up, for whatever reason
        int capped = 0;         // waits ended by the wait cap
        int wakes = 0;          // calls of wake()
        int presents = 0;       // calls of present() on any surface
        int surfaces_created = 0;
        int surfaces_destroyed = 0;
        int beeps = 0;          // calls of beep()
        int dpi_queries = 0;    // calls of dpi(): every size the windowing layer derives from it
        int clipboard_reads = 0;  // calls of read_clipboard_text()
        int primary_reads = 0;    // calls of read_primary_selection_text()
    };
    Counters counters() const;
    // Number of threads asleep in wait() right now.
    int sleepers() const;

private:
    HeadlessSurface* find(SurfaceId id);
    const HeadlessSurface* find(SurfaceId id) const;
    void push_event_locked(Event event);
    // Makes a sleeping wait() look again; the descriptor is written once until a sleeper reads it.
    void signal_sleepers_locked();
    void drain_wake_fd_locked();
    void keep_popups_on_top_locked();
    void push_termination_locked(SurfaceId id);
    void apply_desktop_state_locked(const Event& event);

    mutable std::mutex mutex_;
    std::deque<Event> events_;
    bool woken_ = false;
    int wake_fd_ = -1;        // eventfd: a sleeping wait() polls it
    bool wake_fd_set_ = false;  // written and not read yet
    int watched_fd_ = -1;
    int sleepers_ = 0;
    int wait_cap_ms_ = -1;
    mutable Counters counters_;  // dpi() counts itself though it changes nothing

    Rect screen_{0, 0, 1920, 1080};
    Rect work_area_{0, 0, 1920, 1040};
    int dpi_ = 96;
    int colour_depth_ = 32;

    SurfaceId next_id_ = 1;
    std::map<SurfaceId, HeadlessSurface> surfaces_;
    std::vector<SurfaceId> stacking_;

    std::string clipboard_;
    std::string primary_;
    bool clipboard_unreadable_ = false;
    bool primary_unreadable_ = false;
    bool termination_pending_ = false;  // asked to end while no surface was shown
};

}  // namespace display
