#!/bin/sh
# The modes this build does not contain say so on standard error and fail: they never pass for a
# success. The update self-test needs no display; the self-check runs offscreen.
#   headless-modes.sh DEVEV
set -u
exe=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

check() {
    expected_status=$1
    expected_error=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DEVEV_DATA_DIR="$scratch/data" \
        DEVEV_OFFLINE=1 ${PLATFORM:+QT_QPA_PLATFORM=$PLATFORM} timeout 60 "$exe" "$@" >out 2>err
    status=$?
    if [ "$status" -ne "$expected_status" ] || ! grep -qxF "$expected_error" err || [ -s out ]; then
        echo "FAIL: $* gave status $status"
        echo "--- standard output"; cat out
        echo "--- standard error"; cat err
        exit 1
    fi
}
PLATFORM=offscreen check 1 "shortcut check not available in this build" --shortcut-check
PLATFORM=offscreen check 1 "shortcut check not available in this build" --about-check
echo "PASS"
