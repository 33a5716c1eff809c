#!/bin/sh
# Under Xvfb with a window manager: a launch that leaves its data folder to the instance holding it,
# because that instance does not answer (stopped) or runs as another account (nobody, as root),
# says so before it ends: a line on standard error, and a small message window, which it waits for
# the user to close (Return), and then ends with status 0.
#   step-aside-message.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb openbox xdotool timeout
[ "$(id -u)" -ne 0 ] || require_tools setpriv
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
if [ "$(id -u)" -eq 0 ]; then
    cp "$exe" "$scratch/DEVEV" && chmod 755 "$scratch/DEVEV" || { echo "FAIL: cannot copy"; exit 1; }
    exe=$scratch/DEVEV
fi

cat >"$scratch/session.sh" <<'SESSION'
#!/bin/sh
set -u
exe=$1 scratch=$2
failed=0
wait_for() { i=0; while ! "$@"; do i=$((i + 1)); [ $i -lt 1800 ] || return 1; sleep 0.05; done; }
message_of() { xdotool search --onlyvisible --pid "$1" --name '^DEVEV$' 2>/dev/null | head -n 1; }
has_message() { [ -n "$(message_of "$1")" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# One case: the holder started by the command given (in the background, its pid in $holder), then
# a launch on the display.
run_case() {
    name=$1 expected=$2
    data=$scratch/$name
    wait_for test -f "$data/pages.json" || { echo "FAIL ($name): the holder did not start"; failed=1; return; }
    eval "${stopHolder:-:}"
    DEVEV_DATA_DIR="$data" DEVEV_OFFLINE=1 HOME="$scratch/home" "$exe" >"$data.out" 2>"$data.err" &
    second=$!
    if ! wait_for has_message "$second"; then
        echo "FAIL ($name): no message window"; failed=1
        kill "$second" 2>/dev/null
        return
    fi
    win=$(message_of "$second")
    grep -qF "$expected" "$data.err" || { echo "FAIL ($name): standard error says"; cat "$data.err"; failed=1; }
    ended "$second" && { echo "FAIL ($name): the launch ended while its message showed"; failed=1; }
    xdotool windowactivate --sync "$win" key --clearmodifiers Return
    if ! wait_for ended "$second"; then
        echo "FAIL ($name): the message closed, the launch still runs"; failed=1
        kill "$second" 2>/dev/null
    fi
    wait "$second"
    status=$?
    [ "$status" -eq 0 ] || { echo "FAIL ($name): the launch ended with $status"; failed=1; }
    [ ! -s "$data.out" ] || { echo "FAIL ($name): the launch ran"; failed=1; }
}

mkdir -p "$scratch/home"
# A stopped instance of this user.
DEVEV_DATA_DIR="$scratch/stopped" DEVEV_OFFLINE=1 HOME="$scratch/home" QT_QPA_PLATFORM=offscreen \
    "$exe" >/dev/null 2>&1 &
holder=$!
stopHolder='kill -STOP $holder'
run_case stopped "DEVEV already runs on this data folder. It didn't answer"
kill -CONT $holder
kill $holder
wait $holder
# Another account's instance.
if [ "$(id -u)" -eq 0 ]; then
    mkdir -m 777 "$scratch/other" "$scratch/other-home"
    setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR \
        HOME="$scratch/other-home" TMPDIR="$scratch/other-home" DEVEV_DATA_DIR="$scratch/other" \
        DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen "$exe" >/dev/null 2>&1 &
    holder=$!
    stopHolder=
    run_case other "DEVEV already runs on this data folder. It runs as the account “nobody”."
    kill $holder
    wait $holder
fi
exit $failed
SESSION
chmod +x "$scratch/session.sh"

timeout 360 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" \
    "$(dirname "$0")/under-openbox.sh" "$scratch" "$scratch/session.sh" "$exe" "$scratch"
status=$?
[ "$status" -eq 0 ] || exit 1
echo "PASS"
