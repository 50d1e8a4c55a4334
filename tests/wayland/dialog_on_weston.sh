#!/bin/sh
# The program on SDL's own Wayland driver: weston shows the dialog, and a click on the first
# button ticks the box beside it.
# Usage: dialog_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb or weston cannot
# start here.
set -u
program="$1"
winmsg="$2"
. "$(dirname "$0")/weston.sh"

# The kiosk shell puts the window at the output's corner, where the click below expects it.
start_weston kiosk-shell.so 800 600 1
start_program "$program"

# The dialog's face (button grey) fills weston's window at the corner once it is shown.
shown() {
    DISPLAY="$x_display" import -window "$weston_window" -crop 1x1+4+40 txt:- 2>/dev/null | grep -qi "#C0C0C0"
}
wait_for shown || fail "the dialog was never drawn in weston's window"

click_at 40 15
wait_for '[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 1 ]' || fail "the click did not tick the box"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "the dialog came up on Wayland and took a click"
