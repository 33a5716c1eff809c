#!/bin/sh
# Runs a command on an X server of its own: Xvfb picks a free display itself (-displayfd), so runs
# started at the same moment never meet on one; the command starts once the server answers, with
# DISPLAY set to it and XVFB_PID naming the server (a check may end it to see the display go). The
# server ends with the command, or when this script is ended; the command's status is returned.
# Exits 77 (a skipped check) when Xvfb is not installed.
#   with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENT...]
screen=1280x1024x24
if [ "${1:-}" = -s ]; then
    screen=$2
    shift 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
work=$(mktemp -d) || exit 1
server=
stop() {
    if [ -n "$server" ]; then
        { kill "$server"; wait "$server"; } 2>/dev/null
        server=
    fi
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The server writes its display number to the pipe once it takes connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
# A loaded machine may take seconds to start a server; a minute tells one that hangs.
number=$(timeout 60 head -n 1 "$work/display")
if [ -z "$number" ]; then
    echo "FAIL: Xvfb gave no display number" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$number
export DISPLAY
export XVFB_PID="$server"

# Answering its first client is what the command needs of it.
answers() {
    if command -v xdpyinfo >/dev/null 2>&1; then
        xdpyinfo >/dev/null 2>&1
    else
        xdotool getdisplaygeometry >/dev/null 2>&1
    fi
}
tries=0
until answers; do
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "FAIL: Xvfb on $DISPLAY does not answer" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

"$@"
status=$?
exit "$status"
