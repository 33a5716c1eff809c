#!/bin/sh
# The launch check of the built application in a fresh isolated data folder: it prints exactly
# "LAUNCH_OK", exits 0 and leaves the sheet index with its one sheet and the sheets folder,
# still empty, behind.
#   launch-check.sh DEVEV offscreen|xvfb
set -u
exe=$1
display=${2:-offscreen}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

if [ "$display" = xvfb ]; then
    . "$(dirname "$0")/require-tools.sh"
    require_tools Xvfb
    env -u QT_QPA_PLATFORM DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 \
        timeout 180 "$(dirname "$0")/with-xvfb.sh" "$exe" --launch-check >"$data/out" 2>"$data/err"
else
    DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen \
        timeout 120 "$exe" --launch-check >"$data/out" 2>"$data/err"
fi
status=$?

fail() {
    echo "FAIL: $1"
    echo "--- standard output"; cat "$data/out"
    echo "--- standard error"; cat "$data/err"
    exit 1
}
[ "$status" -eq 0 ] || fail "exit status $status"
printf 'LAUNCH_OK\n' | cmp -s - "$data/out" || fail "the output is not exactly LAUNCH_OK"
# A thread that prepares the launch must not be taken for the application's main thread.
! grep -q 'not created in the main() thread' "$data/err" || fail "Qt took another thread for the main one"
[ -f "$data/pages.json" ] || fail "no pages.json"
[ "$(grep -c '"name" : "Sheet 1"' "$data/pages.json")" -eq 1 ] || fail "pages.json lists no single Sheet 1"
# One sheet and no folders: the only "id" in the index is that sheet's.
[ "$(grep -c '"id" : ' "$data/pages.json")" -eq 1 ] || fail "pages.json lists more than one sheet"
[ -d "$data/pages" ] || fail "no pages folder"
# A sheet that was never edited has no file.
[ -z "$(ls -A "$data/pages")" ] || fail "the pages folder is not empty: $(ls -A "$data/pages")"
echo "PASS"
