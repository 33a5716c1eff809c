#!/bin/sh
# Ends of a session that skip the Quit command still keep what was typed: SIGHUP (the terminal or
# the session closed) quits as SIGTERM does, and when the display server goes away the typed text is
# written before the process ends.
#   session-end.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool
data=$(mktemp -d)
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$data"
}
trap cleanup EXIT
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1
unset QT_QPA_PLATFORM
fail() {
    echo "FAIL: $1"
    for f in "$data"/err*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
wait_for() {
    i=0
    while ! "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -lt 200 ] || return 1
        sleep 0.05
    done
}

start_display() {
    # Concurrent runs start their search for a free display number in different places.
    n=$(($$ % 400 + 500))
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp 2>"$data/xvfb-err" &
    xvfb=$!
    wait_for xdotool getdisplaygeometry || fail "Xvfb did not start"
}

# Starts the application and types into its window.
launch_and_type() {
    "$exe" 2>>"$data/err-app" &
    app=$!
    wait_for xdotool search --onlyvisible --name '^DEVEV$' || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name '^DEVEV$' | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 30 "$1"
    # Time for the keys to arrive; well within the half second before a save.
    sleep 0.2
}

sheet_text() {
    cat "$DEVEV_DATA_DIR"/pages/*.txt 2>/dev/null
}

start_display
launch_and_type "42"
kill -HUP "$app"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "SIGHUP ended the application with status $status"
[ "$(sheet_text)" = "42" ] || fail "after SIGHUP the sheet holds '$(sheet_text)'"

launch_and_type " * 3"
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
wait "$app"
app=
[ "$(sheet_text)" = "42 * 3" ] || fail "after the display went the sheet holds '$(sheet_text)'"
echo "PASS"
