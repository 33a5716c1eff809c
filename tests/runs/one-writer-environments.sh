#!/bin/sh
# One writer per data folder when its lock file ".devev.lock" cannot be used (a folder, a link to
# nothing, or another user's file with mode 0600, as a launch through sudo leaves it) and two
# launches of one user were given different folders of their own: one with the login session's
# runtime folder and one from a terminal without it, or two with different temporary folders. The
# first instance runs; the second launch, with the other environment, must not run beside it (it
# would print LAUNCH_OK): it ends with status 0, and the first runs on.
# As root the launches run as another user (nobody), so that root's own file stops them; without
# root that state is skipped.
#   one-writer-environments.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
. "$(dirname "$0")/await-first.sh"
. "$(dirname "$0")/beside-first.sh"
require_tools timeout
scratch=$(mktemp -d)
trap 'chmod -R u+rwX "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
fail() {
    echo "FAIL: $1"
    exit 1
}

. "$(dirname "$0")/as-app-user.sh"
# Root's own file stops only another user.
states="folder dangling"
[ "$(id -u)" -ne 0 ] || states="$states foreign"

# One user's places: a home, a login session's runtime folder, two temporary folders.
app_mkdir "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
mkdir -m 1777 "$scratch/tmp-a" "$scratch/tmp-b"

# Each case in a data folder of its own: the state of its lock file, then the two environments.
arrange() {
    data=$1 state=$2
    app_mkdir "$data"
    case $state in
        folder) app_mkdir "$data/.devev.lock" ;;
        dangling) ln -s "$data/nowhere" "$data/.devev.lock" ;;
        foreign)
            : >"$data/.devev.lock"
            chmod 600 "$data/.devev.lock" ;;
    esac
}
environment() {
    case $1 in
        session) echo "XDG_RUNTIME_DIR=$scratch/runtime TMPDIR=$scratch/tmp-a" ;;
        terminal) echo "TMPDIR=$scratch/tmp-a" ;;
        tmp-a) echo "TMPDIR=$scratch/tmp-a" ;;
        tmp-b) echo "TMPDIR=$scratch/tmp-b" ;;
    esac
}
# Runs in place of the shell that calls it (in a subshell of its own), so that its process is the
# launch's.
launch() {
    data=$1 place=$2
    shift 2
    # shellcheck disable=SC2046,SC2086
    exec $app_prefix env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u TMPDIR HOME="$scratch/home" \
        XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config" \
        $(environment "$place") DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen \
        "$@"
}

# One case; its verdict in <case>.verdict.
first_launch() { launch "$data" "$firstPlace" timeout 360 "$exe"; }
first_ready() { test -f "$data/pages.json"; }
second_launch() { launch "$data" "$secondPlace" timeout 120 "$exe" --launch-check; }
second_checks() { :; }
run_case() {
    name=$1 state=$2 firstPlace=$3 secondPlace=$4
    data=$scratch/$name
    arrange "$data" "$state"
    run_beside_first "$data"
}

for state in $states; do
    (
        run_case "$state-session-terminal" "$state" session terminal
        run_case "$state-terminal-session" "$state" terminal session
        run_case "$state-tmp-a-tmp-b" "$state" tmp-a tmp-b
    ) &
done
wait

failed=0
for state in $states; do
    for pair in session-terminal terminal-session tmp-a-tmp-b; do
        name=$state-$pair
        verdict=$(cat "$scratch/$name.verdict" 2>/dev/null || echo "no verdict")
        if [ "$verdict" != ok ]; then
            echo "FAIL ($name): $verdict"
            for f in "$scratch/$name".out1 "$scratch/$name".err1 "$scratch/$name".out2 \
                "$scratch/$name".err2; do
                echo "--- $f"
                cat "$f" 2>/dev/null
            done
            failed=1
        fi
    done
done
for made in "$scratch"/dangling-*/nowhere; do
    [ ! -e "$made" ] || fail "the dangling link's target was made"
done
[ "$failed" -eq 0 ] || exit 1
echo "PASS"
