#!/bin/sh
# A version another program renames over the open sheet while DEVEV writes its own is never lost.
# Under Xvfb, with keys typed into the real window: the save's flush to the disk is held for 5 s
# (strace delays every fsync, as a slow disk would; time enough for a loaded machine), and
# meanwhile another program renames its file over the sheet. Afterwards the sheet holds what was
# typed, and a sheet of its own, listed in the index, holds the other program's text. With
# "no-swap", renameat2 also fails with EINVAL from then on, as on a file system that refuses its
# flags (NFS, SMB, many FUSE ones).
#   save-race.sh DEVEV [no-swap]
set -u
exe=$1
mode=${2:-swap}
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool strace
if ! strace -o /dev/null true 2>/dev/null; then
    echo "SKIP: strace cannot trace processes here"
    exit 77
fi
faults="-e trace=fsync -e inject=fsync:delay_enter=5000000"
if [ "$mode" = no-swap ]; then
    if ! strace -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EINVAL true 2>/dev/null; then
        echo "SKIP: this strace cannot make a system call fail"
        exit 77
    fi
    faults="-e trace=fsync,renameat2 -e inject=fsync:delay_enter=5000000 -e inject=renameat2:error=EINVAL"
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1 DEVEV_EXE="$exe" WORK="$data" FAULTS="$faults"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -eu -c '
    app=
    tracer=
    fail() {
        echo "FAIL: $1"
        [ -n "$tracer" ] && kill "$tracer" 2>/dev/null
        [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
        exit 1
    }
    wait_for() { i=0; while ! "$@" >/dev/null 2>&1; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
    sheet_holds() { [ "$(cat "$DEVEV_DATA_DIR"/pages/*.txt 2>/dev/null)" = "$1" ]; }
    saving() { ls -a "$DEVEV_DATA_DIR/pages" | grep -q "^\..*\.txt\..*\.tmp\$"; }
    traced() { grep -q "^TracerPid:[[:space:]]*[1-9]" "/proc/$app/status"; }

    "$DEVEV_EXE" 2>"$WORK/err" &
    app=$!
    wait_for xdotool search --onlyvisible --name "^DEVEV\$" || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 20 "1 + 1"
    wait_for sheet_holds "1 + 1" || fail "the first save never came"
    sheet=$(ls "$DEVEV_DATA_DIR"/pages/*.txt)

    strace -f -qq -o "$WORK/trace" $FAULTS -p "$app" &
    tracer=$!
    wait_for traced || fail "strace did not attach"
    xdotool type --delay 20 " + 1"
    # The save writes its file beside the sheet and flushes it, held there for 5 s.
    wait_for saving || fail "the second save never began"
    printf "written by another program\n" >"$WORK/other"
    mv "$WORK/other" "$sheet"
    saving || fail "the save ended before the other program wrote: the race was not run"
    wait_for sh -c "! ls -a \"$DEVEV_DATA_DIR/pages\" | grep -q \"^\\..*\\.tmp\\\$\"" \
        || fail "the save never ended"
    kill "$tracer"
    wait "$tracer" 2>/dev/null || true
    tracer=
    xdotool key ctrl+q
    wait "$app" || fail "Ctrl+Q ended the process with a failure"
'
status=$?
[ "$status" -eq 0 ] || { cat "$data/err" 2>/dev/null; exit 1; }
pages="$data/folder/pages"
[ "$(cat "$(grep -l -x "1 + 1 + 1" "$pages"/*.txt 2>/dev/null | head -n 1)" 2>/dev/null)" = "1 + 1 + 1" ] \
    || { echo "FAIL: no sheet holds what was typed"; ls -la "$pages"; exit 1; }
kept=$(grep -l -x "written by another program" "$pages"/*.txt 2>/dev/null | head -n 1)
[ -n "$kept" ] || { echo "FAIL: the other program's version is lost"; ls -la "$pages"; exit 1; }
id=$(basename "$kept" .txt)
grep -q "\"$id\"" "$data/folder/pages.json" \
    || { echo "FAIL: the other program's version is not listed"; cat "$data/folder/pages.json"; exit 1; }
if [ "$mode" = no-swap ]; then
    grep -q "renameat2(.*= -1 EINVAL" "$data/trace" \
        || { echo "FAIL: renameat2 was never refused"; exit 1; }
fi
echo "PASS"
