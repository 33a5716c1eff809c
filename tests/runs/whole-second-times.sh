#!/bin/sh
# On a file system that keeps whole seconds (ext2 with 128-byte inodes), another program's change
# of the open sheet, made in place in the same second as DEVEV's save and of the same size, is
# never written over: the file's time and size are those of DEVEV's own save, so only its
# content tells. Under Xvfb, with keys typed into the real window, over a loop-mounted ext2.
# Skipped where the machine refuses the mount.
#   whole-second-times.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool mkfs.ext2 mount umount
work=$(mktemp -d)
mounted=
cleanup() {
    [ -n "$mounted" ] && umount "$work/mnt" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/mnt"
truncate -s 8M "$work/fs.img" || { echo "SKIP: cannot make the file system image"; exit 77; }
mkfs.ext2 -q -F -I 128 "$work/fs.img" >/dev/null 2>&1 || { echo "SKIP: mkfs.ext2 failed"; exit 77; }
if ! mount -o loop "$work/fs.img" "$work/mnt" 2>"$work/mount-err"; then
    echo "SKIP: this machine refuses to mount a loop file system ($(head -n 1 "$work/mount-err"))"
    exit 77
fi
mounted=1
mkdir "$work/mnt/data"
# The folder belongs to the user who runs DEVEV, as a data folder does.
chown "$(id -u):$(id -g)" "$work/mnt/data"
touch "$work/mnt/data/probe"
if [ "$(stat -c %y "$work/mnt/data/probe" | sed 's/.*\.\([0-9]*\).*/\1/')" != "000000000" ]; then
    echo "SKIP: the file system keeps fractions of a second here"
    exit 77
fi
rm "$work/mnt/data/probe"
export DEVEV_DATA_DIR="$work/mnt/data/folder" DEVEV_OFFLINE=1 DEVEV_EXE="$exe" WORK="$work"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -eu -c '
    app=
    fail() {
        echo "FAIL: $1"
        [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
        exit 1
    }
    wait_for() { i=0; while ! "$@" >/dev/null 2>&1; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
    sheet_holds() { [ "$(cat "$DEVEV_DATA_DIR"/pages/*.txt 2>/dev/null)" = "$1" ]; }

    "$DEVEV_EXE" 2>"$WORK/err" &
    app=$!
    wait_for xdotool search --onlyvisible --name "^DEVEV\$" || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 20 "1 + 1"
    wait_for sheet_holds "1 + 1" || fail "the save never came"
    sheet=$(ls "$DEVEV_DATA_DIR"/pages/*.txt)
    saved=$(stat -c %Y "$sheet")
    # Another program writes the file in place, as many editors and sync tools do: the same
    # inode, the same size and, on this file system, the second of the save.
    printf "2 + 2" >"$sheet"
    touch -m -d "@$saved" "$sheet"
    [ "$(stat -c %Y:%s "$sheet")" = "$saved:5" ] || fail "the other write did not keep the time"
    # The next keys are saved soon after; they must not write over the other version unseen,
    # whether the window took it in first or the save meets it.
    xdotool type --delay 20 " + 3"
    wait_for grep -q -e "+ 3" "$DEVEV_DATA_DIR"/pages/*.txt || fail "the keys were never saved"
    xdotool key ctrl+q
    wait "$app" || fail "Ctrl+Q ended the process with a failure"
'
status=$?
[ "$status" -eq 0 ] || { cat "$work/err" 2>/dev/null; exit 1; }
pages="$work/mnt/data/folder/pages"
# The other program's text survives: in the sheet (taken into the editor before the keys), or as
# a version of its own beside the sheet.
grep -l "2 + 2" "$pages"/*.txt >/dev/null 2>&1 \
    || { echo "FAIL: the other program's version was written over"; head "$pages"/*.txt; exit 1; }
grep -l -e "+ 3" "$pages"/*.txt >/dev/null 2>&1 \
    || { echo "FAIL: the typed keys were not saved"; head "$pages"/*.txt; exit 1; }
echo "PASS"
