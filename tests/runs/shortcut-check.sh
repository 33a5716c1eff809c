#!/bin/sh
# The built application's self-check in a fresh isolated data folder, offscreen, under Xvfb alone or
# under Xvfb with a window manager (openbox): every step prints its verdict in order ("PASS name",
# or for a step whose subject this build lacks, "FAIL name: …"), then the summary with the count of
# failures, "⌘Q Quit …" and, as the last line, "PASS ⌘Q Quit"; the status is 0. Afterwards the data
# folder holds no "about.gif" and no copied sheet. With "forced", one step is made to fail and the
# run must say so and still end with 0. Under Xvfb alone nothing can take a window off the screen:
# "⌘M Minimize" must say so with "FAIL ⌘M Minimize: not minimized".
#   shortcut-check.sh DEVEV offscreen|xvfb|openbox full|about|forced STEPS-FILE
set -u
exe=$1
display=$2
kind=$3
steps_file=$4
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

case $kind in
    full) flag=--shortcut-check ;;
    *) flag=--about-check ;;
esac
forced=
[ "$kind" = forced ] && forced="it doesn't loop"

case $display in
offscreen)
    DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen DEVEV_CHECK_FORCE_FAIL="$forced" \
        timeout 360 "$exe" "$flag" >"$data/out" 2>"$data/err"
    ;;
xvfb)
    . "$(dirname "$0")/require-tools.sh"
    require_tools Xvfb
    env -u QT_QPA_PLATFORM DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 DEVEV_CHECK_FORCE_FAIL="$forced" \
        timeout 360 "$(dirname "$0")/with-xvfb.sh" -s 1600x1200x24 \
        "$exe" "$flag" >"$data/out" 2>"$data/err"
    ;;
openbox)
    . "$(dirname "$0")/require-tools.sh"
    require_tools Xvfb openbox
    env -u QT_QPA_PLATFORM DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 DEVEV_CHECK_FORCE_FAIL="$forced" \
        timeout 360 "$(dirname "$0")/with-xvfb.sh" -s 1600x1200x24 \
        sh "$(dirname "$0")/under-openbox.sh" "$data" "$exe" "$flag" >"$data/out" 2>"$data/err"
    ;;
*)
    echo "FAIL: unknown display '$display'"
    exit 1
    ;;
esac
status=$?

fail() {
    echo "FAIL: $1"
    echo "--- standard output"; cat "$data/out"
    echo "--- standard error"; tail -n 40 "$data/err"
    exit 1
}
[ "$status" -eq 0 ] || fail "exit status $status"

# The steps this run must print, in order: the About window's alone, or all of them.
grep -v '^#' "$steps_file" >"$data/steps"
if [ "$kind" != full ]; then
    sed -n '/^. About DEVEV opens and the animation starts$/,/^. close About$/p' "$data/steps" \
        >"$data/about-steps"
    mv "$data/about-steps" "$data/steps"
fi
count=$(wc -l <"$data/steps")

# The verdict lines come first, one a step, in order; the DBG lines of a missing answer are not
# verdicts.
grep -v '^DBG ' "$data/out" >"$data/verdicts"
failures=0
line=0
# Without a window manager the window stays on the screen when asked to minimise.
unminimizable="⌘M Minimize"
while IFS= read -r entry; do
    line=$((line + 1))
    need=${entry%% *}
    name=${entry#? }
    got=$(sed -n "${line}p" "$data/verdicts")
    if [ "$kind" = forced ] && [ "$name" = "$forced" ]; then
        [ "$got" = "FAIL $name: forced failure" ] || fail "line $line: expected the forced failure of '$name', got '$got'"
        failures=$((failures + 1))
    elif [ "$display" = xvfb ] && [ "$name" = "$unminimizable" ]; then
        [ "$got" = "FAIL $name: not minimized" ] || fail "line $line: with no window manager expected 'FAIL $name: not minimized', got '$got'"
        failures=$((failures + 1))
    elif [ "$got" = "PASS $name" ]; then
        :
    elif [ "$need" = "?" ] && [ "${got#"FAIL $name: "}" != "$got" ]; then
        failures=$((failures + 1))
    else
        fail "line $line: expected 'PASS $name', got '$got'"
    fi
done <"$data/steps"

if [ "$failures" -eq 0 ]; then summary=SHORTCUTS_OK; else summary="SHORTCUTS_FAILED $failures"; fi
tail -n +$((count + 1)) "$data/verdicts" >"$data/closing"
printf '%s\n⌘Q Quit …\nPASS ⌘Q Quit\n' "$summary" | cmp -s - "$data/closing" \
    || fail "the run does not close with '$summary', '⌘Q Quit …' and 'PASS ⌘Q Quit'"

[ ! -e "$data/about.gif" ] || fail "about.gif was left in the data folder"
if [ -f "$data/pages.json" ] && grep -q ' Copy"' "$data/pages.json"; then
    fail "a copied sheet was left in the data folder"
fi
echo "PASS ($failures failed steps, as allowed)"
