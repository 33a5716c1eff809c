#!/bin/sh
# Under Xvfb with a window manager: a second launch on the data folder brings the running
# instance's minimized window forward, however its socket's usual place was spoiled:
# "$TMPDIR/devev-<uid>" made first by another user (mode 0777 or 0700), a link or a file in its
# place, renamed away by another user from a temporary folder anyone may write without the sticky
# bit; the data folder reached through a bind mount; a temporary folder of about 70 characters,
# long enough that a socket named by the folder's whole path would not fit its address. Prints the
# time from the second launch's start to the window being shown and active again; the second
# launch must have been answered (it says nothing of stepping aside) and end with status 0.
# Where the second launch cannot reach the first, the window never comes forward and the launch
# waits some 4 s for an answer before it steps aside, saying so: what tells the roads apart is
# that, not the time, which on a loaded machine reached 5.4 s on the working road. The time is
# bounded all the same (10 s), as a second launch that hangs would be; how fast the road is,
# `make bench` measures (bench_reopen).
# "Another user" is nobody, through setpriv, as root; without root those cases are skipped, and
# so is the bind mount where the system allows none.
#   reopen-places.sh DEVEV [LIMIT_MS]
set -u
exe=$1
limit=${2:-10000}
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb openbox xdotool xwininfo xprop bash timeout
[ "$(id -u)" -ne 0 ] || require_tools setpriv unshare
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

# Timed in bash: its clock ($EPOCHREALTIME) is read without starting a program, which on a loaded
# machine would take longer than what is timed.
cat >"$scratch/session.sh" <<'SESSION'
#!/bin/bash
set -u
exe=$1 scratch=$2 limit=$3
uid=$(id -u)
failed=0
openbox --startup "touch $scratch/wm-ready" >"$scratch/openbox.log" 2>&1 &
tries=0
until [ -e "$scratch/wm-ready" ]; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || { echo "FAIL: the window manager did not start"; exit 1; }
    sleep 0.1
done
# The time in milliseconds, in $now.
stamp() {
    local micro=${EPOCHREALTIME/./}
    now=$((micro / 1000))
}
as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
wait_for() { i=0; while ! "$@"; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
window_of() { xdotool search --onlyvisible --pid "$1" --name '^DEVEV$' 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
# Whether the process listens on a socket of the file system (its answer to a second launch).
listens() {
    for inode in $(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'); do
        awk -v inode="$inode" '$7 == inode && $4 == "00010000" && $8 != "" { found = 1 }
            END { exit !found }' /proc/net/unix && return 0
    done
    return 1
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }

# One case: its temporary folder and data folder arranged by the commands given, then the first
# instance, its window minimized, and the second launch ($second, a command) timed.
run_case() {
    name=$1 tmp=$2 prepare=$3 second=$4
    home=$scratch/$name/home data=$scratch/$name/data
    mkdir -p "$home" "$data"
    export HOME="$home" TMPDIR="$tmp" DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1
    eval "$prepare" || { echo "FAIL ($name): could not arrange the case"; failed=1; return; }
    "$exe" >"$scratch/$name/out1" 2>"$scratch/$name/err1" &
    first=$!
    if ! wait_for test -f "$data/pages.json"; then
        echo "FAIL ($name): the first instance did not start"; failed=1; kill $first; return
    fi
    if ! wait_for has_window $first; then
        echo "FAIL ($name): the first instance showed no window"; failed=1; kill $first; return
    fi
    win=$(window_of $first)
    if ! wait_for listens $first; then
        echo "FAIL ($name): the first instance never listened for a second launch"; failed=1
        kill $first; return
    fi
    eval "${afterFirst:-:}"
    xdotool windowminimize --sync "$win"
    wait_for hidden "$win" || { echo "FAIL ($name): the window would not minimize"; failed=1; }
    # Each change of the active window, stamped as it is told; the first line (the window active
    # now) says the watcher is ready.
    spy=$scratch/$name/active
    xprop -spy -root _NET_ACTIVE_WINDOW 2>/dev/null > >(while IFS= read -r line; do
        stamp
        echo "$now $line"
    done >"$spy") &
    watcher=$!
    wait_for test -s "$spy"
    stamp
    start=$now
    rm -f "$scratch/$name/ended"
    (
        eval "$second" >"$scratch/$name/out2" 2>"$scratch/$name/err2" &
        echo $! >"$scratch/$name/second"
        wait $!
        status=$?
        stamp
        echo "$status $now" >"$scratch/$name/ended"
    ) &
    launch=$!
    # The window is forward from the first moment it is the active one, and shown. Watched twice
    # as long as the limit, so that a late window says how late.
    hex=$(printf '0x%x' "$win")
    shown=
    while :; do
        while read -r at rest; do
            if [ "$at" -ge "$start" ] && [ "${rest##* }" = "$hex" ]; then
                shown=$((at - start))
                break
            fi
        done <"$spy"
        [ -n "$shown" ] && break
        stamp
        [ $((now - start)) -lt $((limit * 2)) ] || break
        sleep 0.02
    done
    [ -z "$shown" ] || viewable "$win" || shown=
    kill $watcher 2>/dev/null
    # An answered launch ends at once; one that steps aside on a display waits for its message
    # to be closed, and is ended here.
    stamp
    deadline=$((now + limit))
    while [ ! -s "$scratch/$name/ended" ] && [ "$now" -lt "$deadline" ]; do
        sleep 0.05
        stamp
    done
    [ -s "$scratch/$name/ended" ] || kill "$(cat "$scratch/$name/second")" 2>/dev/null
    wait $launch
    read -r status ended <"$scratch/$name/ended"
    ended=$((ended - start))
    aside=$(grep -m 1 "already runs on this data folder" "$scratch/$name/err2")
    if [ -z "$shown" ]; then
        echo "FAIL ($name): the window did not come forward; the second launch ended after ${ended} ms with $status"
        failed=1
    elif [ -n "$aside" ]; then
        echo "FAIL ($name): the second launch was not answered: $aside"
        failed=1
    elif [ "$shown" -gt "$limit" ]; then
        echo "FAIL ($name): the window came forward after ${shown} ms"
        failed=1
    elif [ "$status" -ne 0 ]; then
        echo "FAIL ($name): the second launch exited with $status"
        failed=1
    else
        echo "ok ($name): forward after ${shown} ms, the second launch ended after ${ended} ms"
    fi
    kill -0 $first 2>/dev/null || { echo "FAIL ($name): the first instance is gone"; failed=1; }
    kill -TERM $first 2>/dev/null
    wait $first
    afterFirst=
}

shared() { mkdir -m 1777 "$1"; }
afterFirst=
if [ "$uid" -eq 0 ]; then
    t=$scratch/other-open/tmp
    run_case other-open "$t" "shared $t && as_other mkdir -m 0777 $t/devev-$uid" '"$exe"'
    t=$scratch/other-closed/tmp
    run_case other-closed "$t" "shared $t && as_other mkdir -m 0700 $t/devev-$uid" '"$exe"'
else
    echo "skipped (other-open, other-closed): another user's folder needs root"
fi
t=$scratch/link/tmp
run_case link "$t" "shared $t && mkdir -m 0700 $scratch/link/elsewhere && ln -s $scratch/link/elsewhere $t/devev-$uid" '"$exe"'
t=$scratch/file/tmp
run_case file "$t" "shared $t && : >$t/devev-$uid" '"$exe"'
# Anyone may rename what is in it: another user moves the folder away once the first is up.
t=$scratch/renamed/tmp
mover=
[ "$uid" -eq 0 ] && mover=as_other
afterFirst="[ ! -e $t/devev-$uid ] || $mover mv $t/devev-$uid $t/gone"
run_case renamed "$t" "mkdir -m 0777 $t" '"$exe"'
# Another path to the same folder: a bind mount, private to the second launch.
if [ "$uid" -eq 0 ] && unshare -m sh -c "mkdir -p $scratch/probe && mount --bind $scratch $scratch/probe" 2>/dev/null; then
    t=$scratch/bind/tmp
    run_case bind "$t" "shared $t && mkdir $scratch/bind/mount" \
        'unshare -m sh -c "mount --bind \"\$DEVEV_DATA_DIR\" $scratch/bind/mount && DEVEV_DATA_DIR=$scratch/bind/mount exec \"\$exe\""'
else
    echo "skipped (bind): no bind mount can be made here"
fi
# About 70 characters.
long=$scratch/long/$(printf '%*s' $((69 - ${#scratch} - 6)) '' | tr ' ' t)
run_case long "$long" "mkdir -p $scratch/long && shared $long" '"$exe"'
exit $failed
SESSION

export exe
timeout 360 env -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME \
    "$(dirname "$0")/with-xvfb.sh" bash "$scratch/session.sh" "$exe" "$scratch" "$limit"
status=$?
if [ "$status" -ne 0 ]; then
    for f in "$scratch"/*/err*; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
fi
echo "PASS"
