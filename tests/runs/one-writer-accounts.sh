#!/bin/sh
# One writer per data folder for two accounts that share it (a folder of their common group, with
# the set-group-ID bit, each account with the usual umask 022): while one account's instance runs,
# the other's launch ends with status 0 without running (it would print LAUNCH_OK), and says on
# standard error that DEVEV already runs on this data folder, as the first account. Either account
# may be first; the lock file, made by whichever ran first, gets mode 0644. A lock file that an
# earlier version left for its owner alone (mode 0600) is opened up the same way once its owner runs.
# The accounts are nobody and daemon, through setpriv: root only.
#   one-writer-accounts.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
. "$(dirname "$0")/await-first.sh"
. "$(dirname "$0")/beside-first.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to run as two accounts"
    exit 77
fi
require_tools setpriv flock timeout stat
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$exe" "$scratch/DEVEV" && chmod 755 "$scratch/DEVEV" || { echo "FAIL: cannot copy $exe"; exit 1; }
exe=$scratch/DEVEV
group=4343
mkdir -m 1777 "$scratch/tmp"

uid_of() { id -u "$1"; }
# Runs in place of the shell that calls it (in a subshell of its own), so that its process is the
# launch's.
launch() {
    account=$1 data=$2
    shift 2
    uid=$(uid_of "$account")
    home=$scratch/home-$account
    [ -d "$home" ] || { mkdir -p "$home" && chown "$uid:$uid" "$home"; }
    exec setpriv --reuid="$uid" --regid="$uid" --groups="$group" \
        env -i PATH="$PATH" HOME="$home" TMPDIR="$scratch/tmp" XDG_DATA_HOME="$home/data" \
        XDG_CONFIG_HOME="$home/config" DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 \
        QT_QPA_PLATFORM=offscreen sh -c 'umask 022; exec "$@"' sh "$@"
}
lock_held() { [ -f "$1" ] && ! flock -n -o "$1" true; }
shared_folder() {
    mkdir "$1"
    chgrp "$group" "$1"
    chmod 2770 "$1"
}

# One case: the first account's instance runs, the second's launch must step aside and name the
# first. Its verdict in <case>.verdict.
first_launch() { launch "$firstAccount" "$data" timeout 360 "$exe"; }
first_ready() { lock_held "$data/.devev.lock"; }
second_launch() { launch "$secondAccount" "$data" timeout 120 "$exe" --launch-check; }
second_checks() {
    grep -qF "DEVEV already runs on this data folder. It runs as the account \
“$firstAccount”." "$out.err2" || verdict "the second launch did not say who holds the folder"
    mode=$(stat -c %a "$data/.devev.lock")
    [ "$mode" = 644 ] || verdict "the lock file has mode $mode"
}
run_case() {
    name=$1 data=$scratch/$2 firstAccount=$3 secondAccount=$4
    run_beside_first "$scratch/$name"
}

(
    shared_folder "$scratch/fresh"
    run_case nobody-first fresh nobody daemon
    # The lock file is nobody's now; daemon locks it through a descriptor that only reads.
    run_case daemon-first fresh daemon nobody
) &
(
    shared_folder "$scratch/old"
    : >"$scratch/old/.devev.lock"
    chown "$(uid_of nobody)" "$scratch/old/.devev.lock"
    chmod 600 "$scratch/old/.devev.lock"
    run_case earlier-version old nobody daemon
) &
wait

failed=0
for name in nobody-first daemon-first earlier-version; do
    verdict=$(cat "$scratch/$name.verdict" 2>/dev/null || echo "no verdict")
    if [ "$verdict" != ok ]; then
        echo "FAIL ($name): $verdict"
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
