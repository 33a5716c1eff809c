#!/bin/sh
# On a display with a session bus, the launch's early connection to the bus serves the
# accessibility bridge: the bridge asks the bus whether the accessibility registry is there, and
# the launch check still passes.
#   session-bus.sh DEVEV
set -u
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb dbus-daemon dbus-monitor
exe=$1
work=$(mktemp -d)
bus_pid=
monitor_pid=
cleanup() {
    [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    for file in out err bus daemon; do
        echo "--- $file"; cat "$work/$file" 2>/dev/null
    done
    exit 1
}

mkdir "$work/data"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus-socket" \
    --print-address=3 3>"$work/address" 2>"$work/daemon" &
bus_pid=$!
for _ in $(seq 300); do
    [ -s "$work/address" ] && break
    sleep 0.1
done
[ -s "$work/address" ] || fail "the session bus did not start"
address=$(head -n 1 "$work/address")
DBUS_SESSION_BUS_ADDRESS=$address dbus-monitor --session >"$work/bus" 2>&1 &
monitor_pid=$!
# The monitor is listening once it has been given its own name on the bus.
for _ in $(seq 300); do
    grep -q 'member=NameAcquired' "$work/bus" 2>/dev/null && break
    sleep 0.1
done

env -u QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS="$address" DEVEV_DATA_DIR="$work/data" \
    DEVEV_OFFLINE=1 timeout 180 "$(dirname "$0")/with-xvfb.sh" "$exe" --launch-check \
    >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
printf 'LAUNCH_OK\n' | cmp -s - "$work/out" || fail "the output is not exactly LAUNCH_OK"
# The bus connection's thread, started first, must not be taken for the application's main one.
! grep -q 'not created in the main() thread' "$work/err" || fail "Qt took another thread for the main one"
# The monitor writes what it saw in its own time.
asked() { grep -q 'string "org.a11y.Bus"' "$work/bus"; }
for _ in $(seq 100); do
    asked && break
    sleep 0.1
done
asked || fail "the accessibility bridge never asked the session bus for the registry"
echo "PASS"
