#!/bin/sh
# The program on SDL's own Wayland driver: weston (its X11 backend, which gives it a seat, inside a
# private Xvfb) shows the dialog, and a click on the first button ticks the box beside it.
# Usage: dialog_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb or weston cannot
# start here.
set -u
program="$1"
winmsg="$2"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-weston.XXXXXX") || exit 1
chmod 700 "$work"
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null; done
    for p in $pids; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in Xvfb weston xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done

# Waits up to 20 seconds for a shell condition.
wait_for() {
    n=0
    while ! eval "$1"; do
        n=$((n + 1))
        [ "$n" -ge 200 ] && return 1
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$!"
if ! wait_for '[ -s "$work/display" ]'; then
    echo "SKIPPED: Xvfb could not start"
    exit 77
fi
x_display=":$(cat "$work/display")"

# The kiosk shell puts the window at the output's corner, where the click below expects it.
mkdir -m 700 "$work/runtime"
DISPLAY="$x_display" XDG_RUNTIME_DIR="$work/runtime" weston --backend=x11-backend.so --use-pixman \
    --shell=kiosk-shell.so --socket=wl-quorvel --width=800 --height=600 >"$work/weston.log" 2>&1 &
pids="$pids $!"
if ! wait_for '[ -S "$work/runtime/wl-quorvel" ]'; then
    echo "SKIPPED: weston could not start:"
    cat "$work/weston.log"
    exit 77
fi

mkdir -m 700 "$work/desktop"
export QUORVEL_DESKTOP="$work/desktop"
env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wl-quorvel "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids="$program_pid $pids"

fail() {
    echo "FAILED: $1"
    echo "-- the program said:"
    cat "$work/program.log"
    exit 1
}

wait_for '[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 0 ]' || fail "the dialog never came up"

# The dialog's face (button grey) fills weston's window at the corner once it is shown.
weston_window=$(DISPLAY="$x_display" xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor.*/\1/p' | head -n 1)
[ -n "$weston_window" ] || fail "no weston window on the X server"
shown() {
    DISPLAY="$x_display" import -window "$weston_window" -crop 1x1+4+40 txt:- 2>/dev/null | grep -qi "#C0C0C0"
}
wait_for shown || fail "the dialog was never drawn in weston's window"

DISPLAY="$x_display" xdotool mousemove --window "$weston_window" 40 15
sleep 0.2
DISPLAY="$x_display" xdotool click 1
wait_for '[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 1 ]' || fail "the click did not tick the box"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "the dialog came up on Wayland and took a click"
