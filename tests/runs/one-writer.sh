#!/bin/sh
# One data folder never has two writers. The first instance runs and is stopped (SIGSTOP) for 5 s,
# as a busy instance that cannot answer would be; a second launch on the folder meanwhile must not
# run (it would print LAUNCH_OK): it exits 0 on its own, leaving the folder as it was, and says on
# standard error that DEVEV already runs on the folder. Once the
# first is killed outright, its lock is stale and the next launch runs.
#   one-writer.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
. "$(dirname "$0")/await-first.sh"
require_tools timeout cmp
data=$(mktemp -d)
first=
cleanup() {
    if [ -n "$first" ]; then
        kill -CONT "$first" 2>/dev/null
        kill -KILL "$first" 2>/dev/null
    fi
    rm -rf "$data"
}
trap cleanup EXIT
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen
fail() {
    echo "FAIL: $1"
    for f in "$data"/out* "$data"/err*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}

"$exe" >"$data/out1" 2>"$data/err1" &
first=$!
await_first "$first" "its sheet index" test -f "$DEVEV_DATA_DIR/pages.json"
cp "$DEVEV_DATA_DIR/pages.json" "$data/index-before"

kill -STOP "$first"
stopped_at=$(date +%s)
timeout 120 "$exe" --launch-check >"$data/out2" 2>"$data/err2"
status=$?
[ "$status" -eq 0 ] || fail "the second launch exited with $status"
[ ! -s "$data/out2" ] || fail "the second launch ran beside the stopped first one"
grep -qF "DEVEV already runs on this data folder. It didn't answer" "$data/err2" \
    || fail "the second launch did not say why it ended"
cmp -s "$DEVEV_DATA_DIR/pages.json" "$data/index-before" || fail "the second launch wrote the index"
# The first stays stopped for 5 s in all.
while [ $(($(date +%s) - stopped_at)) -lt 5 ]; do sleep 0.2; done
kill -CONT "$first"
kill -0 "$first" 2>/dev/null || fail "the first instance did not survive"

# Killed outright, the first leaves its lock file behind: the next launch takes it over.
kill -KILL "$first"
wait "$first" 2>/dev/null
first=
[ -f "$DEVEV_DATA_DIR/.devev.lock" ] || fail "no lock file in the data folder"
timeout 120 "$exe" --launch-check >"$data/out3" 2>"$data/err3"
status=$?
[ "$status" -eq 0 ] || fail "the launch after a killed instance exited with $status"
printf 'LAUNCH_OK\n' | cmp -s - "$data/out3" || fail "the launch after a killed instance did not run"
echo "PASS"
