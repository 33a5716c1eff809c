#!/bin/sh
# Another program that puts a pipe in the place of the rates cache "rates.json" never holds a
# launch, and SIGTERM ends a launch at any moment of it:
#   pipe  - "rates.json" is a pipe from the start: the launch check passes;
#   swap  - every look the launch takes at "rates.json", by its path or through a descriptor, is
#           held for 2 s (strace), and during the second one the file is swapped for a pipe, as
#           another program may do at any moment, between a look and an open too: the launch check
#           still passes;
#   term  - the same under a launch without the check, sent SIGTERM as the swap is made or, when
#           no look is taken, once its window is up: the process ends, through its quit or the
#           signal's own effect.
# Each launch runs under a guard far longer than it takes; one that hangs meets it and fails.
#   rates-pipe.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools timeout strace mkfifo
if ! strace -o /dev/null -e trace=%%stat -e inject=%%stat:delay_exit=1000:when=2 true 2>/dev/null; then
    echo "SKIP: strace cannot trace and hold system calls here"
    exit 77
fi
data=$(mktemp -d)
tracer=
cleanup() {
    [ -n "$tracer" ] && kill -KILL "$tracer" 2>/dev/null
    rm -rf "$data"
}
trap cleanup EXIT
export DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen
fail() {
    echo "FAIL: $1"
    for f in "$data"/*.out "$data"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
wait_for() {
    i=0
    while ! "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -lt 2400 ] || return 1
        sleep 0.05
    done
}
# A cache the launch would take, in a fresh data folder for the case.
fresh_folder() {
    folder=$data/$1
    mkdir -p "$folder"
    printf '{"fiat":{"base":"USD","fetchedAt":1717581600,"providerTimestamp":1717545601,"rates":{"USD":1,"EUR":0.9,"GBP":0.8,"JPY":150,"CHF":0.9,"CAD":1.3,"AUD":1.5,"NZD":1.6,"SEK":10,"NOK":10,"DKK":7,"PLN":4,"CZK":22,"HUF":350,"MXN":17,"BRL":5,"INR":83,"CNY":7,"KRW":1300,"SGD":1.3}}}' \
        >"$folder/rates.json"
}
swap_for_pipe() {
    mkfifo "$data/new-pipe" && mv -f "$data/new-pipe" "$1/rates.json"
}
# Runs the launch under strace, holding its looks at "rates.json" by path, in the background.
traced_launch() {
    folder=$data/$1
    shift
    DEVEV_DATA_DIR=$folder timeout -s KILL 120 strace -f -qq -o "$data/$case.trace" \
        -P "$folder/rates.json" -e trace=%%stat -e inject=%%stat:delay_exit=2000000 \
        "$exe" "$@" >"$data/$case.out" 2>"$data/$case.err" &
    tracer=$!
}
held_looks() {
    held=$(grep -c 'DELAYED' "$data/$case.trace" 2>/dev/null)
    echo "${held:-0}"
}
swap_due_or_up() {
    [ "$(held_looks)" -ge 2 ] || [ -f "$data/$case/pages.json" ]
}
children() {
    cat "/proc/$1/task/$1/children" 2>/dev/null
}

case=pipe
fresh_folder $case
swap_for_pipe "$data/$case"
DEVEV_DATA_DIR=$data/$case timeout -s KILL 120 "$exe" --launch-check >"$data/$case.out" \
    2>"$data/$case.err"
grep -q '^LAUNCH_OK$' "$data/$case.out" || fail "with a pipe as the cache the launch did not pass"

case=swap
fresh_folder $case
traced_launch $case --launch-check
# Until the launch ends: the second held look, if one comes, has the file swapped.
swapped=
while kill -0 "$tracer" 2>/dev/null; do
    if [ -z "$swapped" ] && [ "$(held_looks)" -ge 2 ]; then
        swap_for_pipe "$data/$case" || fail "could not swap the cache for a pipe"
        swapped=1
    fi
    sleep 0.05
done
wait "$tracer"
tracer=
grep -q '^LAUNCH_OK$' "$data/$case.out" \
    || fail "with the cache swapped for a pipe the launch did not pass (swapped: ${swapped:-no})"

case=term
fresh_folder $case
traced_launch $case
wait_for swap_due_or_up || fail "the launch neither looked at the cache nor came up"
[ "$(held_looks)" -ge 2 ] && swap_for_pipe "$data/$case"
# The guard's child is strace, whose child is the launch.
app=$(children $(children "$tracer"))
[ -n "$app" ] || fail "no launch to end"
kill -TERM $app
wait "$tracer" 2>/dev/null
status=$?
tracer=
case $status in
0 | 143) ;;
137) fail "SIGTERM did not end the launch" ;;
*) fail "after SIGTERM the launch ended with $status" ;;
esac
echo "PASS"
