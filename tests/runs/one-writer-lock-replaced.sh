#!/bin/sh
# One writer per data folder when another program replaces or removes its lock file ".devev.lock"
# while the first instance runs: a sync tool renames a fresh copy over it, or deletes it. A second
# launch that shares no folder of the user's own with the first must still not run beside it (it
# would print LAUNCH_OK): it ends with status 0, says on standard error that DEVEV already runs on
# this data folder, and the first runs on. As root the two run as two accounts sharing the folder
# (nobody first, then daemon, whose own sync tool replaces the file), and the second names the
# first's account; otherwise they run as this user with different homes and temporary folders and
# no login session's runtime folder.
#   one-writer-lock-replaced.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
. "$(dirname "$0")/await-first.sh"
. "$(dirname "$0")/beside-first.sh"
require_tools flock timeout
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
group=4343
if [ "$(id -u)" -eq 0 ]; then
    require_tools setpriv
    cp "$exe" "$scratch/DEVEV" && chmod 755 "$scratch/DEVEV" \
        || { echo "FAIL: cannot copy $exe"; exit 1; }
    exe=$scratch/DEVEV
    firstAccount=nobody secondAccount=daemon
else
    firstAccount=$(id -un) secondAccount=$(id -un)
fi

# Runs the command as the account, with the folders of the launch named by `who` (first or
# second): in place of the shell that calls it, so that its process is the command's.
as() {
    who=$1 account=$2
    shift 2
    home=$scratch/home-$who
    mkdir -p "$home" "$scratch/tmp-$who"
    chmod 1777 "$scratch/tmp-$who"
    if [ "$(id -u)" -eq 0 ]; then
        uid=$(id -u "$account")
        chown "$uid:$uid" "$home"
        set -- setpriv --reuid="$uid" --regid="$uid" --groups="$group" "$@"
    fi
    exec env -i PATH="$PATH" HOME="$home" TMPDIR="$scratch/tmp-$who" \
        XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" DEVEV_DATA_DIR="$data" \
        DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen sh -c 'umask 022; exec "$@"' sh "$@"
}
lock_held() { [ -f "$1" ] && ! flock -n -o "$1" true; }

# What the sync tool does to the lock file, as the second account.
replace_lock_file() {
    case $change in
        renamed) (as sync "$secondAccount" sh -c \
            'printf synced >"$DEVEV_DATA_DIR/.devev.lock.sync" &&
             mv -f "$DEVEV_DATA_DIR/.devev.lock.sync" "$DEVEV_DATA_DIR/.devev.lock"') ;;
        removed) (as sync "$secondAccount" sh -c 'rm -f "$DEVEV_DATA_DIR/.devev.lock"') ;;
    esac
}
changed() {
    case $change in
        renamed) [ "$(cat "$data/.devev.lock" 2>/dev/null)" = synced ] ;;
        removed) [ ! -e "$data/.devev.lock" ] ;;
    esac
}

first_launch() { as first "$firstAccount" timeout 360 "$exe"; }
first_ready() { lock_held "$data/.devev.lock"; }
second_launch() {
    replace_lock_file && changed || echo "NOT CHANGED" >&2
    as second "$secondAccount" timeout 120 "$exe" --launch-check
}
second_checks() {
    ! grep -qx "NOT CHANGED" "$out.err2" || verdict "the sync tool's change did not happen"
    grep -qF "DEVEV already runs on this data folder." "$out.err2" \
        || verdict "the second launch did not say why it ended"
    if [ "$(id -u)" -eq 0 ]; then
        grep -qF "It runs as the account “$firstAccount”." "$out.err2" \
            || verdict "the second launch did not say who holds the folder"
    fi
}

for change in renamed removed; do
    (
        data=$scratch/$change
        mkdir "$data"
        if [ "$(id -u)" -eq 0 ]; then
            chgrp "$group" "$data"
            chmod 2770 "$data"
        fi
        run_beside_first "$scratch/$change"
    ) &
done
wait

failed=0
for change in renamed removed; do
    verdict=$(cat "$scratch/$change.verdict" 2>/dev/null || echo "no verdict")
    if [ "$verdict" != ok ]; then
        echo "FAIL ($change): $verdict"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    for f in "$scratch"/*.out? "$scratch"/*.err?; do
        echo "--- $f"
        cat "$f"
    done
    exit 1
fi
echo "PASS"
