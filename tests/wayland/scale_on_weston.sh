#!/bin/sh
# A Wayland output's scale is the program's DPI: at scale 2 the dialog is laid out as at 192 DPI
# (what QUORVEL_DPI=192 gives at scale 1), drawn in the output's own pixels (the same picture,
# pixel for pixel), and a click lands on the control under it; QUORVEL_DPI still wins.
# Usage: scale_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb or weston cannot
# start here.
set -u
program="$1"
winmsg="$2"
. "$(dirname "$0")/weston.sh"

# The kiosk shell puts the window at the output's corner; the pointer waits in the black beyond
# the dialog, where the grab does not look.
face=""
measure() {
    DISPLAY="$x_display" xdotool mousemove --window "$weston_window" 790 590 2>/dev/null
    drawn() {
        grab "$work/$1.png" && face=$(face_box "$work/$1.png") && [ "${face#*+}" = "0+0" ]
    }
    wait_for "drawn $1" || fail "the dialog was never drawn at the output's corner ($1)"
    # Drawn at last; once more, so that a picture caught halfway does not count.
    sleep 0.5
    drawn "$1" || fail "the dialog's face went away ($1)"
    echo "${face%%+*}"
}

start_weston kiosk-shell.so 800 600 1
start_program "$program"
at_96=$(measure at96) || exit 1
start_program "$program" QUORVEL_DPI=192
at_192=$(measure at192) || exit 1

start_weston kiosk-shell.so 400 300 2
start_program "$program"
scaled=$(measure scaled) || exit 1
[ "$scaled" = "$at_192" ] ||
    fail "at scale 2 the dialog's face is $scaled pixels, at 192 DPI $at_192 (at 96 DPI $at_96)"
awk -v a="$at_96" -v b="$scaled" 'BEGIN { split(a, x, "x"); split(b, y, "x"); exit !(y[1] >= 1.75 * x[1] && y[2] >= 1.75 * x[2]) }' ||
    fail "at scale 2 the dialog's face is $scaled pixels, not about twice its $at_96 at 96 DPI"
different=$(compare -metric AE -extract "$scaled+0+0" "$work/scaled.png" "$work/at192.png" null: 2>&1)
[ "$different" = 0 ] || fail "at scale 2 the dialog is not drawn pixel for pixel as at 192 DPI ($different pixels differ)"

# The second button, where the first one would be if the pointer's units were taken for pixels.
click_at 400 100
wait_for '[ "$("$winmsg" check Quorvel 1005 2>/dev/null)" = 1 ]' || fail "a click on the second button did not tick its box"
[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 0 ] || fail "a click on the second button ticked the first one's box"

start_program "$program" QUORVEL_DPI=96
set_96=$(measure set96) || exit 1
[ "$set_96" = "$at_96" ] || fail "with QUORVEL_DPI=96 at scale 2 the dialog's face is $set_96 pixels, not $at_96"
echo "at scale 2 the dialog is laid out and drawn as at 192 DPI ($scaled, $at_96 at 96) and takes clicks in place"
