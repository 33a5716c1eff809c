#!/bin/sh
# Under Xvfb: the data folder is removed while the application runs on it. A second launch on the
# same path must not become a second writer (the lock inside the folder went with it): it ends
# without running, status 0. What is then typed into the first instance is kept, and listed by the
# next launch.
#   folder-removed.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool timeout
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export DEVEV_DATA_DIR="$scratch/folder" DEVEV_OFFLINE=1 DEVEV_EXE="$exe"
export XDG_RUNTIME_DIR="$scratch/runtime" SCRATCH="$scratch"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -u -c '
    fail() { echo "FAIL: $1"; kill "$first" 2>/dev/null; exit 1; }
    wait_for() { i=0; while ! "$@"; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
    window_shown() { xdotool search --onlyvisible --name "^DEVEV\$" >/dev/null 2>&1; }
    listens() { [ -n "$(find "$XDG_RUNTIME_DIR" -type s 2>/dev/null)" ]; }
    sheet_typed() { grep -lx "7 \* 6" "$DEVEV_DATA_DIR"/pages/*.txt >/dev/null 2>&1; }

    "$DEVEV_EXE" >"$SCRATCH/out1" 2>"$SCRATCH/err1" &
    first=$!
    wait_for window_shown || fail "the window never appeared"
    wait_for listens || fail "the first instance never listened"
    wait_for test -f "$DEVEV_DATA_DIR/pages.json" || fail "no sheet list"

    rm -rf "$DEVEV_DATA_DIR"
    timeout 120 "$DEVEV_EXE" --launch-check >"$SCRATCH/out2" 2>"$SCRATCH/err2"
    status=$?
    [ "$status" -eq 0 ] || fail "the second launch exited with $status"
    [ ! -s "$SCRATCH/out2" ] || fail "the second launch ran beside the first on the folder made anew"
    kill -0 "$first" 2>/dev/null || fail "the first instance is gone"

    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 20 "7 * 6"
    wait_for sheet_typed || fail "what was typed was not written"
    xdotool key ctrl+q
    wait "$first" || fail "Ctrl+Q ended the process with a failure"
'
status=$?
[ "$status" -eq 0 ] || { cat "$scratch"/out* "$scratch"/err* 2>/dev/null; exit 1; }

sheet=$(grep -lx '7 \* 6' "$scratch"/folder/pages/*.txt | head -n 1)
id=$(basename "$sheet" .txt)
QT_QPA_PLATFORM=offscreen timeout 120 "$exe" --launch-check >"$scratch/out3" 2>"$scratch/err3"
printf 'LAUNCH_OK\n' | cmp -s - "$scratch/out3" || { echo "FAIL: the next launch did not run"; exit 1; }
grep -q "\"id\" : \"$id\"" "$scratch/folder/pages.json" \
    || { echo "FAIL: the sheet typed after the folder was removed is not listed"; \
         cat "$scratch/folder/pages.json"; exit 1; }
echo "PASS"
