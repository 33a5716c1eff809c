#!/bin/sh
# A sheet another program adds while DEVEV runs stays listed. Under Xvfb, with keys typed into the
# real window: a sync tool writes a sheet's file, then renames in an index that lists it; the user
# presses Ctrl+N, which writes DEVEV's index (the drawer may have taken the other one in first).
# That index lists the new sheet, the first sheet and the one the other program added. A sheet
# file no index lists (one the other program wrote without listing it) is listed at the next
# launch.
#   index-merge.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool python3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1 DEVEV_EXE="$exe" WORK="$data"
synced=5A7C0E21-3B44-4D0A-9E61-1F2D3C4B5A60
unlisted=5A7C0E21-3B44-4D0A-9E61-1F2D3C4B5A61
export SYNCED="$synced" UNLISTED="$unlisted"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -eu -c '
    app=
    fail() { echo "FAIL: $1"; [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; exit 1; }
    wait_for() { i=0; while ! "$@" >/dev/null 2>&1; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
    listed() { python3 -c "import json,sys; sys.exit(len(json.load(open(sys.argv[1]))[\"pages\"]) != int(sys.argv[2]))" "$DEVEV_DATA_DIR/pages.json" "$1"; }

    "$DEVEV_EXE" 2>"$WORK/err" &
    app=$!
    wait_for xdotool search --onlyvisible --name "^DEVEV\$" || fail "the window never appeared"
    wait_for listed 1 || fail "the first index was never written"

    # The sync tool: the sheet first, then an index that lists it, renamed into place.
    printf "from the laptop\n" >"$DEVEV_DATA_DIR/pages/$SYNCED.txt"
    python3 - "$DEVEV_DATA_DIR/pages.json" "$SYNCED" <<PY
import json, os, sys
path, synced = sys.argv[1], sys.argv[2]
index = json.load(open(path))
index["pages"].append({"id": synced, "name": "Laptop", "created": 1797499116.0, "pinned": False})
with open(path + ".sync", "w") as out:
    json.dump(index, out)
os.rename(path + ".sync", path)
PY

    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+n
    # The new sheet is "Sheet 3" when the drawer took the other index in first, else "Sheet 2".
    wait_for grep -q "Sheet [23]" "$DEVEV_DATA_DIR/pages.json" || fail "Ctrl+N wrote no index"
    xdotool key ctrl+q
    wait "$app" || fail "Ctrl+Q ended the process with a failure"
    app=

    # A sheet file that no index lists.
    printf "Loose ends\n3 + 4\n" >"$DEVEV_DATA_DIR/pages/$UNLISTED.txt"
    "$DEVEV_EXE" --launch-check >"$WORK/out2" 2>>"$WORK/err" || fail "the second launch failed"
'
status=$?
[ "$status" -eq 0 ] || { cat "$data/err" 2>/dev/null; exit 1; }
index="$data/folder/pages.json"
grep -q "\"$synced\"" "$index" || { echo "FAIL: the sheet the other program added was dropped"; cat "$index"; exit 1; }
grep -q "\"Laptop\"" "$index" || { echo "FAIL: the added sheet lost its name"; cat "$index"; exit 1; }
grep -q "\"Sheet [23]\"" "$index" || { echo "FAIL: the new sheet is not listed"; cat "$index"; exit 1; }
grep -q "\"$unlisted\"" "$index" || { echo "FAIL: the unlisted sheet file was not listed"; cat "$index"; exit 1; }
grep -q "\"Loose ends\"" "$index" || { echo "FAIL: the unlisted sheet is not named by its first line"; cat "$index"; exit 1; }
echo "PASS"
