// The boundary between the windowing layer and its AT-SPI bridge. The bridge is a module of its
// own (it brings the D-Bus library and what that library needs), loaded only when the desktop's
// accessibility bus is on, so a program that nobody reads pays nothing for it. Everything that
// crosses is plain C: the module may carry another copy of the C++ runtime than the program.
//
// The windowing layer describes its windows through qv_a11y_host; the bridge answers the bus
// from it and raises on the bus the events that the layer reports. All calls, both ways, come on
// the thread that runs the windows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_A11Y_ABI 1

// A window handle's value; 0 names no window.
typedef uint64_t qv_node;

enum qv_coords { QV_COORDS_SCREEN = 0, QV_COORDS_WINDOW = 1, QV_COORDS_PARENT = 2 };

struct qv_a11y_host {
    int abi;
    // The application's name, as the desktop lists it.
    const char* app_name;
    // Fill out with up to max entries, and return how many there are in all.
    size_t (*top_levels)(qv_node* out, size_t max);
    size_t (*children)(qv_node n, qv_node* out, size_t max);
    qv_node (*parent)(qv_node n);  // 0 for a top-level window
    int (*exists)(qv_node n);
    uint32_t (*role)(qv_node n);  // an AT-SPI role number
    // Strings are UTF-8; each call writes at most size bytes with the terminator and returns the
    // full length without it.
    size_t (*name)(qv_node n, char* buf, size_t size);
    size_t (*description)(qv_node n, char* buf, size_t size);
    void (*states)(qv_node n, uint32_t out[2]);  // AT-SPI state bits
    qv_node (*labelled_by)(qv_node n);
    qv_node (*label_for)(qv_node n);
    int (*extents)(qv_node n, int coords, int out[4]);  // x, y, width, height
    qv_node (*child_at_point)(qv_node n, int x, int y, int coords);
    int (*grab_focus)(qv_node n);
    int (*action_count)(qv_node n);
    size_t (*action_name)(qv_node n, int index, char* buf, size_t size);
    size_t (*action_description)(qv_node n, int index, char* buf, size_t size);
    size_t (*key_binding)(qv_node n, int index, char* buf, size_t size);
    int (*do_action)(qv_node n, int index);
    // Text, in characters (code points), for the nodes that have text.
    int (*has_text)(qv_node n);
    int (*editable)(qv_node n);
    size_t (*text)(qv_node n, char* buf, size_t size);
    int (*caret)(qv_node n);
    int (*selection)(qv_node n, int* start, int* end);  // 0 when nothing is selected
    int (*set_selection)(qv_node n, int start, int end);
    int (*set_text)(qv_node n, const char* utf8);
    int (*replace)(qv_node n, int start, int end, const char* utf8);
    int (*clipboard)(qv_node n, int start, int end, int what);  // what: 0 copy, 1 cut, 2 paste at start
};

// What the windowing layer reports; detail1 and detail2 as the kind says.
enum qv_a11y_event_kind {
    QV_EVENT_FOCUS = 1,          // the node took the keyboard focus
    QV_EVENT_STATE,              // state (an AT-SPI state number) is now detail1 (0 or 1)
    QV_EVENT_TEXT_INSERTED,      // text at detail1, detail2 characters
    QV_EVENT_TEXT_REMOVED,       // text was at detail1, detail2 characters
    QV_EVENT_CARET,              // caret now at detail1
    QV_EVENT_SELECTION,          // the selection changed
    QV_EVENT_WINDOW_CREATED,
    QV_EVENT_WINDOW_DESTROYED,
    QV_EVENT_WINDOW_ACTIVATED,
    QV_EVENT_WINDOW_DEACTIVATED,
    QV_EVENT_NAME,               // the name changed
};

struct qv_a11y_event {
    int kind;
    qv_node node;
    int state;  // for QV_EVENT_STATE
    int detail1;
    int detail2;
    const char* text;  // inserted or removed text, UTF-8; may be null
};

struct qv_a11y_bridge;

struct qv_a11y_module {
    int abi;
    // Connects when the desktop's accessibility is on (or forced) and embeds the application;
    // null otherwise, with the reason in why.
    struct qv_a11y_bridge* (*start)(const struct qv_a11y_host* host, int forced, char* why, size_t why_size);
    // Readable when the bus has something for this process.
    int (*fd)(struct qv_a11y_bridge* b);
    // Answers what has arrived, without waiting; the number of messages handled, or -1 when
    // called from inside an answer (a window procedure's nested loop), which answers nothing.
    int (*process)(struct qv_a11y_bridge* b);
    void (*event)(struct qv_a11y_bridge* b, const struct qv_a11y_event* e);
    void (*stop)(struct qv_a11y_bridge* b);
};

#define QV_A11Y_ENTRY "quorvel_atspi_module"
typedef const struct qv_a11y_module* (*qv_a11y_entry)(void);

#ifdef __cplusplus
}
#endif
