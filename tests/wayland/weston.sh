# What the tests under weston share; sourced by them. weston runs on its X11 backend (which gives
# it a seat) inside a private Xvfb, and the program on SDL's own Wayland driver, with only
# WAYLAND_DISPLAY set. A test that cannot have Xvfb or weston here exits 77 (skipped).
# Sets: work (a private folder), x_display, and after start_weston: runtime, weston_window.

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-weston.XXXXXX") || exit 1
chmod 700 "$work"
pids=""
running() {
    [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]
}
# Asks the processes to end, and makes those that hang end after 3 seconds.
end_processes() {
    for p in "$@"; do kill "$p" 2>/dev/null; done
    n=0
    for p in "$@"; do
        while running "$p" && [ "$n" -lt 30 ]; do
            n=$((n + 1))
            sleep 0.1
        done
        kill -9 "$p" 2>/dev/null
    done
    for p in "$@"; do wait "$p" 2>/dev/null; done
}
cleanup() {
    end_processes $pids
    # KEEP_WORK=FOLDER keeps the grabs and logs of a run there, to look at.
    [ -n "${KEEP_WORK:-}" ] && cp -r "$work" "$KEEP_WORK"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

need_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIPPED: $tool is not installed"
            exit 77
        fi
    done
}
need_tools Xvfb weston xdotool xwininfo import convert

# Waits up to 20 seconds for a shell condition.
wait_for() {
    n=0
    while ! eval "$1"; do
        n=$((n + 1))
        [ "$n" -ge 200 ] && return 1
        sleep 0.1
    done
}

fail() {
    echo "FAILED: $1"
    if [ -s "$work/program.log" ]; then
        echo "-- the program said:"
        cat "$work/program.log"
    fi
    exit 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$!"
if ! wait_for '[ -s "$work/display" ]'; then
    echo "SKIPPED: Xvfb could not start"
    exit 77
fi
x_display=":$(cat "$work/display")"
weston_count=0
weston_pid=""

# start_weston SHELL WIDTH HEIGHT SCALE: a weston of its own (the one before it ends), with an
# output of WIDTH x HEIGHT logical units at SCALE pixels each, on a plain light background.
start_weston() {
    [ -z "$weston_pid" ] || end_processes "$weston_pid"
    # weston's X11 backend follows the pointer from the moment it enters weston's window: one
    # that is already there when the window appears is not followed until it leaves and comes back.
    DISPLAY="$x_display" xdotool mousemove 1279 1023 2>/dev/null
    weston_count=$((weston_count + 1))
    runtime="$work/runtime$weston_count"
    mkdir -m 700 "$runtime"
    printf '[shell]\nbackground-color=0xffe0c080\n' >"$work/weston.ini"
    DISPLAY="$x_display" XDG_RUNTIME_DIR="$runtime" weston --config="$work/weston.ini" --backend=x11-backend.so \
        --use-pixman --shell="$1" --socket=wl-quorvel --width="$2" --height="$3" --scale="$4" \
        >"$work/weston.log" 2>&1 &
    weston_pid=$!
    pids="$pids $weston_pid"
    if ! wait_for '[ -S "$runtime/wl-quorvel" ]'; then
        echo "SKIPPED: weston could not start:"
        cat "$work/weston.log"
        exit 77
    fi
    weston_window=""
    wait_for 'weston_window=$(DISPLAY="$x_display" xwininfo -root -tree |
                  sed -n "s/^ *\(0x[0-9a-f]*\) \"Weston Compositor.*/\1/p" | head -n 1); [ -n "$weston_window" ]' ||
        fail "no weston window on the X server"
}

# Runs a command as a Wayland client of the current weston, with no X display.
on_wayland() {
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wl-quorvel "$@"
}

mkdir -m 700 "$work/desktop"
export QUORVEL_DESKTOP="$work/desktop"
program_pid=""

# start_program QUORVEL [VAR=VALUE...]: the program on the current weston (the one before it
# ends first), once its dialog has come up.
start_program() {
    stop_program
    bin="$1"
    shift
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wl-quorvel "$@" "$bin" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids="$program_pid $pids"
    wait_for '[ "$("$winmsg" check Quorvel 1001 2>/dev/null)" = 0 ]' || fail "the dialog never came up"
}

stop_program() {
    [ -n "$program_pid" ] || return 0
    end_processes "$program_pid"
    program_pid=""
    # The next one's dialog must not be taken for this one's.
    wait_for '! "$winmsg" check Quorvel 1001 >/dev/null 2>&1' || fail "the program's dialog stayed"
}

# Writes weston's window (the output as shown) to a PNG.
grab() {
    DISPLAY="$x_display" import -window "$weston_window" "$1" 2>/dev/null
}

# The X pointer clicks at a point of weston's window (output pixels).
click_at() {
    DISPLAY="$x_display" xdotool mousemove --window "$weston_window" "$1" "$2" 2>/dev/null
    sleep 0.2
    DISPLAY="$x_display" xdotool click 1 2>/dev/null
}

keys() {
    DISPLAY="$x_display" xdotool key --window "$weston_window" "$@" 2>/dev/null
}

# The bounding box (WIDTHxHEIGHT+X+Y) of the dialog's face in a grab: the pixels of the button
# face colour, less runs too thin to be the face (text drawn in that grey).
face_box() {
    box=$(convert "$1" -virtual-pixel black -fill white -opaque "#C0C0C0" -fill black +opaque white -morphology Erode Square:3 \
          -format "%@" info: 2>/dev/null) || return 1
    echo "$box" | awk -F'[x+]' '$1 > 0 { printf "%dx%d+%d+%d\n", $1 + 6, $2 + 6, $3 - 3, $4 - 3 }'
}
