#!/bin/sh
# The sheets folder replaced by a file while the user types: the typed text is written to the
# data folder, and one SIGTERM ends the application with nothing lost.
#   pages-replaced.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool timeout
# The check runs again on an X server of its own.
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
folder="$data/folder"
export DEVEV_DATA_DIR="$folder" DEVEV_OFFLINE=1
unset QT_QPA_PLATFORM
fail() {
    echo "FAIL: $1"
    ls -laR "$folder"
    [ -f "$data/err-app" ] && { echo "--- standard error"; cat "$data/err-app"; }
    exit 1
}
wait_for() {
    i=0
    while ! "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -lt 600 ] || return 1
        sleep 0.05
    done
}
sheet_holds() { [ "$(cat "$folder"/pages/*.txt 2>/dev/null)" = "$1" ]; }
kept_somewhere() { grep -rqs -e "$1" "$folder"; }
ended() { ! kill -0 "$app" 2>/dev/null; }

"$exe" 2>>"$data/err-app" &
app=$!
wait_for xdotool search --onlyvisible --name '^DEVEV$' || fail "the window never appeared"
win=$(xdotool search --onlyvisible --name '^DEVEV$' | head -n 1)
xdotool windowfocus --sync "$win"
xdotool type --delay 30 "rent = 1200"
wait_for sheet_holds "rent = 1200" || fail "the first save never came"

# Another program puts a file where the sheets folder was.
rm -rf "$folder/pages"
printf 'not a folder\n' >"$folder/pages"
xdotool key Return
xdotool type --delay 30 "typed after = 77"
wait_for kept_somewhere "typed after = 77" || fail "the typed line was written nowhere"

kill -TERM "$app"
wait_for ended || fail "SIGTERM did not end the application"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
[ "$(cat "$folder/pages")" = "not a folder" ] || fail "the other program's file changed"
kept=$(grep -rls -e "typed after = 77" "$folder" | head -n 1)
[ "$(cat "$kept")" = "rent = 1200
typed after = 77" ] || fail "the text kept is '$(cat "$kept")'"
echo "PASS"
