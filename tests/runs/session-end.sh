#!/bin/sh
# Ends of a session that skip the Quit command still keep what was typed: SIGHUP (the terminal or
# the session closed) quits as SIGTERM does, and when the display server goes away the typed text is
# written before the process ends.
#   session-end.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool timeout
# The check runs again on an X server of its own, which it ends itself.
if [ "${2:-}" != --on-display ]; then
    exec timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" -s 1024x768x24 \
        "$0" "$exe" --on-display
fi
data=$(mktemp -d)
app=
cleanup() {
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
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
        [ $i -lt 1800 ] || return 1
        sleep 0.05
    done
}

# Starts the application and types into its window.
launch_and_type() {
    "$exe" 2>>"$data/err-app" &
    app=$!
    wait_for xdotool search --onlyvisible --name '^DEVEV$' || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name '^DEVEV$' | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 30 "$1"
    # The keys typed have been taken once the window the next one opens shows: Settings, from
    # Ctrl+, (commonly well within the half second before a save; on a loaded machine the save
    # may come first, and the check then proves less, but it does not fail for it).
    xdotool key ctrl+comma
    wait_for xdotool search --onlyvisible --name '^Settings' || fail "Ctrl+, opened no Settings"
}

sheet_text() {
    cat "$DEVEV_DATA_DIR"/pages/*.txt 2>/dev/null
}

launch_and_type "42"
kill -HUP "$app"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "SIGHUP ended the application with status $status"
[ "$(sheet_text)" = "42" ] || fail "after SIGHUP the sheet holds '$(sheet_text)'"

launch_and_type " * 3"
kill "$XVFB_PID"
wait "$app"
app=
[ "$(sheet_text)" = "42 * 3" ] || fail "after the display went the sheet holds '$(sheet_text)'"
echo "PASS"
