#!/bin/sh
# Under Xvfb, with keys typed into the real window: a sheet typed is written by Ctrl+Q; closing
# the window with Ctrl+W keeps the process running; a second launch on the same data folder
# brings the window back and exits 0.
#   close-and-relaunch.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 DEVEV_EXE="$exe"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -eu -c '
    fail() { echo "FAIL: $1"; kill "$first" 2>/dev/null; exit 1; }
    window_shown() { xdotool search --onlyvisible --name "^DEVEV\$" >/dev/null 2>&1; }
    wait_for() { i=0; while ! "$@"; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }

    "$DEVEV_EXE" 2>"$DEVEV_DATA_DIR/err1" &
    first=$!
    wait_for window_shown || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 20 "12 + 30"
    xdotool key ctrl+w
    wait_for sh -c "! xdotool search --onlyvisible --name \"^DEVEV\\\$\" >/dev/null 2>&1" \
        || fail "Ctrl+W did not close the window"

    # Had the first instance ended, this launch would become the first and never return.
    "$DEVEV_EXE" 2>"$DEVEV_DATA_DIR/err2"
    status=$?
    [ "$status" -eq 0 ] || fail "the second launch exited with $status"
    wait_for window_shown || fail "the second launch did not bring the window back"
    kill -0 "$first" 2>/dev/null || fail "the first instance is gone"

    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+q
    wait "$first" || fail "Ctrl+Q ended the process with a failure"
'
status=$?
[ "$status" -eq 0 ] || { cat "$data"/err* 2>/dev/null; exit 1; }
sheet=$(ls "$data"/pages/*.txt 2>/dev/null | head -n 1)
[ -n "$sheet" ] || { echo "FAIL: no sheet file"; exit 1; }
[ "$(cat "$sheet")" = "12 + 30" ] || { echo "FAIL: the sheet holds '$(cat "$sheet")'"; exit 1; }
echo "PASS"
