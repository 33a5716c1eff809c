#!/bin/sh
# One writer per data folder whatever stands in the place of its lock file ".devev.lock": a link
# to a file (which is never written), a link to nothing, a folder, another user's file with mode
# 000, or a data folder the user may not write to (with its sheets' folder writable). For each,
# ten pairs of launches started at the same instant leave exactly one running: of each pair, one
# prints LAUNCH_OK and the other ends at once without running, both with status 0.
# As root the launches run as another user (nobody): root may open any file, so another user's
# file and a read-only folder would stop nothing; "another user" is then root itself.
#   one-writer-lock-states.sh DEVEV [PAIRS]
set -u
exe=$1
pairs=${2:-10}
. "$(dirname "$0")/require-tools.sh"
require_tools timeout
scratch=$(mktemp -d)
trap 'chmod -R u+rwX "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
fail() {
    echo "FAIL: $1"
    exit 1
}

. "$(dirname "$0")/as-app-user.sh"

# The application's own home and temporary folder; no login session's runtime folder.
app_mkdir "$scratch/home"
mkdir -m 1777 "$scratch/tmp"
printf 'untouched' >"$scratch/target"

# Each state in a data folder of its own.
arrange() {
    data=$scratch/$1
    case $1 in
        link)
            app_mkdir "$data"
            ln -s "$scratch/target" "$data/.devev.lock" ;;
        dangling)
            app_mkdir "$data"
            ln -s "$scratch/nowhere" "$data/.devev.lock" ;;
        folder)
            app_mkdir "$data" "$data/.devev.lock" ;;
        foreign)
            app_mkdir "$data"
            : >"$data/.devev.lock"
            chmod 000 "$data/.devev.lock" ;;
        readonly)
            mkdir "$data"
            app_mkdir "$data/pages"
            chmod 555 "$data" ;;
    esac
}

launch() {
    as_app env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME="$scratch/home" TMPDIR="$scratch/tmp" \
        XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config" \
        DEVEV_DATA_DIR="$1" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen \
        timeout 30 "$exe" --launch-check
}

# Ten pairs in one state; the verdict in $scratch/<state>.verdict.
run_pairs() {
    state=$1
    data=$scratch/$state
    i=0
    while [ $i -lt "$pairs" ]; do
        i=$((i + 1))
        launch "$data" >"$data.out1" 2>"$data.err1" &
        first=$!
        launch "$data" >"$data.out2" 2>"$data.err2" &
        second=$!
        wait $first
        status1=$?
        wait $second
        status2=$?
        ran=$(cat "$data.out1" "$data.out2" | grep -c '^LAUNCH_OK$')
        if [ "$status1" -ne 0 ] || [ "$status2" -ne 0 ] || [ "$ran" -ne 1 ]; then
            {
                echo "pair $i: $ran running (exit statuses $status1 and $status2)"
                for f in "$data".out1 "$data".err1 "$data".out2 "$data".err2; do
                    echo "--- $f"
                    cat "$f"
                done
            } >"$data.verdict"
            return
        fi
    done
    echo ok >"$data.verdict"
}

states="link dangling folder foreign readonly"
for state in $states; do
    arrange "$state"
done
# The states side by side, each with its pairs one after another.
for state in $states; do
    run_pairs "$state" &
done
wait

failed=0
for state in $states; do
    verdict=$(cat "$scratch/$state.verdict" 2>/dev/null || echo "no verdict")
    if [ "$verdict" != ok ]; then
        echo "FAIL ($state): $verdict"
        failed=1
    fi
done
[ "$(cat "$scratch/target")" = untouched ] || fail "the link's target was written"
[ ! -e "$scratch/nowhere" ] || fail "the dangling link's target was made"
[ -L "$scratch/link/.devev.lock" ] && [ -L "$scratch/dangling/.devev.lock" ] \
    || fail "a link in the lock file's place was replaced"
[ "$failed" -eq 0 ] || exit 1
echo "PASS"
