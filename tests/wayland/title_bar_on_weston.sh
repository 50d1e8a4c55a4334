#!/bin/sh
# Under weston's desktop shell, which draws no decorations of its own, the dialog has a title
# bar (libdecor's, drawn through SDL): a dark band of the dialog's width right above its face,
# with the caption's light text in its middle, and a close button at its right end that closes
# the dialog and so ends the program.
# Usage: title_bar_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb or weston
# cannot start here.
set -u
program="$1"
winmsg="$2"
. "$(dirname "$0")/weston.sh"

start_weston desktop-shell.so 800 600 1
# The exit status is looked at below. In a sanitizer build, LeakSanitizer would turn it into a
# failure for what libdecor's plugin and the libraries it loads and unloads (cairo, pango,
# fontconfig) keep at exit, whose frames it cannot name once they are unloaded.
start_program "$program" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# The shell places the window where it likes: it is found by its face.
placed() {
    grab "$work/shown.png" && box=$(face_box "$work/shown.png") && [ -n "$box" ]
}
wait_for placed || fail "the dialog was never drawn in weston's window"
set -- $(echo "$box" | tr 'x+' '  ')
width=$1 height=$2 left=$3 top=$4
[ "$top" -ge 24 ] || fail "the dialog's face is at the top of the output ($box): no room for a title bar"

# libdecor draws the title bar in its own surfaces, which show once the window commits again.
band_mean() {
    grab "$work/title.png" &&
        convert "$work/title.png" -crop "${width}x16+${left}+$((top - 20))" -colorspace gray -format "%[fx:mean]" info:
}
dark_band() {
    mean=$(band_mean) && awk -v m="$mean" 'BEGIN { exit !(m < 0.4) }'
}
wait_for dark_band || fail "no title bar above the dialog's face at $box (the band there is $mean bright)"

# The caption: light pixels in the middle third of the band.
text=$(convert "$work/title.png" -crop "$((width / 3))x16+$((left + width / 3))+$((top - 20))" -colorspace gray \
       -threshold 80% -format "%[fx:int(mean * w * h)]" info:)
[ "$text" -ge 20 ] || fail "the title bar above $box carries no caption ($text light pixels in its middle)"

# The close button, 16 pixels in from the band's right end.
click_at $((left + width - 16)) $((top - 12))
wait_for '! "$winmsg" check Quorvel 1001 >/dev/null 2>&1' || fail "the title bar's close button did not close the dialog"
wait "$program_pid"
status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after its close button"
echo "the dialog has a title bar with its caption under weston, and its close button ends the program"
