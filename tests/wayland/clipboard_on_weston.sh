#!/bin/sh
# The clipboard both ways on Wayland: a text that wl-copy put there is pasted into the lParam
# field (1004) with Ctrl+V, and a text copied from that field with Ctrl+C is what wl-paste reads.
# weston offers the clipboard to the client that has the keyboard, so the field is clicked first.
# Usage: clipboard_on_weston.sh QUORVEL WINMSG. Exits 77 (skipped) only when Xvfb, weston or
# wl-clipboard cannot be had here.
set -u
program="$1"
winmsg="$2"
. "$(dirname "$0")/weston.sh"
need_tools wl-copy wl-paste

start_weston kiosk-shell.so 800 600 1
start_program "$program"
# The lParam field at 96 DPI, with the dialog at the output's corner.
field_x=300 field_y=86

from_wayland="Grüße from wl-copy ✓"
on_wayland wl-copy "$from_wayland" || fail "wl-copy could not set the clipboard"
click_at "$field_x" "$field_y"
sleep 0.3
keys ctrl+v
wait_for '[ "$("$winmsg" text Quorvel 1004 2>/dev/null)" = "$from_wayland" ]' ||
    fail "Ctrl+V put \"$("$winmsg" text Quorvel 1004 2>&1)\" into the field, not wl-copy's \"$from_wayland\""

to_wayland="Ünïcode to wl-paste ✓"
"$winmsg" set-text Quorvel 1004 "$to_wayland" || fail "the field's text could not be set"
click_at "$field_x" "$field_y"
sleep 0.3
keys Home shift+End ctrl+c
pasted=""
wait_for 'pasted=$(on_wayland timeout 5 wl-paste --no-newline 2>&1); [ "$pasted" = "$to_wayland" ]' ||
    fail "wl-paste read \"$pasted\" after Ctrl+C in the field, not \"$to_wayland\""
echo "the clipboard goes both ways between the field and wl-clipboard under weston"
