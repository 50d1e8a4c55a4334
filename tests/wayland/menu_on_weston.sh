#!/bin/sh
# SDL 2.26 cannot show a menu's window on Wayland: the edit field's context menu is not there, and
# asking for it (a right click, Shift+F10, again and again) leaves the program running and its
# dialog working.
# Usage: menu_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb or weston cannot
# start here.
set -u
program="$1"
winmsg="$2"
. "$(dirname "$0")/weston.sh"

start_weston desktop-shell.so 800 600 1
start_program "$program"
placed() {
    grab "$work/shown.png" && box=$(face_box "$work/shown.png") && [ -n "$box" ]
}
wait_for placed || fail "the dialog was never drawn in weston's window"
set -- $(echo "$box" | tr 'x+' '  ')
left=$3 top=$4

# The lParam field (1004) and the first button at 96 DPI, from the face's corner.
"$winmsg" set-text Quorvel 1004 "some text" || fail "the field's text could not be set"
for i in 1 2 3; do
    DISPLAY="$x_display" xdotool mousemove --window "$weston_window" $((left + 300)) $((top + 86)) click 3 2>/dev/null
    sleep 0.5
    keys Escape
    keys shift+F10
    sleep 0.5
    keys Escape
    sleep 0.3
    answer=$("$winmsg" check Quorvel 1001 --timeout 2000 2>&1)
    [ "$answer" = 0 ] || fail "the dialog did not answer after its context menu was asked for (time $i): $answer"
done
click_at $((left + 40)) $((top + 15))
wait_for '[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 1 ]' || fail "the dialog took no click after its menu was asked for"
[ "$("$winmsg" text Quorvel 1004 2>/dev/null)" = "some text" ] || fail "the field's text changed"
echo "asking for a menu on Wayland leaves the dialog working"
