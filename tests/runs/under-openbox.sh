#!/bin/sh
# Runs a command on the current X display under a window manager, openbox, started first and
# managing the screen before the command's windows map (openbox runs its startup command once it
# does); openbox ends with the command, whose status this returns. Its log is WORK/openbox.log.
#   under-openbox.sh WORK COMMAND [ARGUMENT...]
work=$1
shift
openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm=$!
tries=0
until [ -e "$work/wm-ready" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "the window manager did not start" >&2
        kill "$wm" 2>/dev/null
        exit 1
    fi
    sleep 0.2
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
