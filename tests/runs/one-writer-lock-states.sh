#!/bin/sh
# One writer per data folder whatever stands in the place of its lock file ".devev.lock": a link
# to a file (which is never written), a link to nothing, a folder, another user's file with mode
# 000, or a data folder the user may not write to (with its sheets' folder writable). For each,
# ten pairs of launches started at the same instant leave exactly one running: of each pair, one
# ends by itself with status 0 without running, and the other runs on, holding the folder (a
# launch beside it ends without running, printing no LAUNCH_OK) until it is ended.
# Were both to run, neither would end by itself. (Two launch checks would not do: on a loaded
# machine the one started late may find the other already gone, and rightly run.)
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

# A launch on the data folder, with the arguments given after it. Runs in place of the shell that
# calls it (in a subshell of its own), so that its process is the launch's.
launch() {
    data=$1
    shift
    # shellcheck disable=SC2086
    exec $app_prefix env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME="$scratch/home" \
        TMPDIR="$scratch/tmp" XDG_DATA_HOME="$scratch/home/data" \
        XDG_CONFIG_HOME="$scratch/home/config" DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 \
        QT_QPA_PLATFORM=offscreen timeout 360 "$exe" "$@"
}
running() { kill -0 "$1" 2>/dev/null; }

# Ten pairs in one state; the verdict in $scratch/<state>.verdict.
run_pairs() {
    state=$1
    data=$scratch/$state
    i=0
    while [ $i -lt "$pairs" ]; do
        i=$((i + 1))
        (launch "$data") >"$data.out1" 2>"$data.err1" &
        first=$!
        (launch "$data") >"$data.out2" 2>"$data.err2" &
        second=$!
        # The one that does not get the folder ends by itself, at once or, while the other is
        # too busy to answer, after a few seconds of asking.
        problem=
        end=$(($(date +%s) + 120))
        while running $first && running $second; do
            if [ "$(date +%s)" -ge $end ]; then
                problem="both still run after two minutes"
                break
            fi
            sleep 0.05
        done
        if [ -z "$problem" ]; then
            if running $first; then
                holder=$first stepped=$second
            else
                holder=$second stepped=$first
            fi
            wait $stepped
            status=$?
            [ "$status" -eq 0 ] || problem="the launch that stepped aside ended with $status"
        fi
        if [ -z "$problem" ]; then
            (launch "$data" --launch-check) >"$data.out3" 2>"$data.err3"
            status=$?
            if [ "$status" -ne 0 ]; then
                problem="a launch beside the one running ended with $status"
            elif [ -s "$data.out3" ]; then
                problem="a launch beside the one running ran too"
            elif ! running $holder; then
                problem="the launch that got the folder ended"
            fi
        fi
        # What still runs is ended here.
        for launched in $first $second; do
            if running $launched; then
                kill -TERM $launched
                wait $launched
            fi
        done
        if [ -n "$problem" ]; then
            {
                echo "pair $i: $problem"
                for f in "$data".out1 "$data".err1 "$data".out2 "$data".err2 "$data".out3 \
                    "$data".err3; do
                    echo "--- $f"
                    cat "$f" 2>/dev/null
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
