#!/bin/sh
# Runs a test program against a private Xvfb server: run_xvfb_tests.sh PROGRAM [ARGS...]
# Exits 77 (skipped) only when no X server can be started here.
set -u
program="$1"
shift

workdir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-xvfb.XXXXXX") || exit 1
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb could not start: Xvfb is not installed"
    exit 77
fi

# -displayfd lets the server pick a free display number and tell us which one it took. The
# screen claims the size of a dense monitor, which the program must not take for a DPI setting.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 200 -nolisten tcp -noreset \
    3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!

tries=0
while [ ! -s "$workdir/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "SKIPPED: Xvfb could not start: $(tail -n 3 "$workdir/xvfb.log" | tr '\n' ' ')"
        xvfb_pid=""
        exit 77
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "SKIPPED: Xvfb could not start: no display after 10 seconds"
        exit 77
    fi
    sleep 0.1
done

DISPLAY=":$(head -n 1 "$workdir/display")"
export DISPLAY
unset WAYLAND_DISPLAY
SDL_VIDEODRIVER=x11
export SDL_VIDEODRIVER
cd "$workdir" || exit 1
# Ends a hung program well before a test runner would kill this script (and leave the server).
timeout --kill-after=5 240 "$program" "$@"
