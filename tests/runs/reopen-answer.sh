#!/bin/sh
# A running instance answers a second launch's request for its window. Its socket is put in place
# once the window's first frame is out; from then on a request "reopen" on it is answered "ok",
# and a second launch on the same folder ends without running beside it. The socket is its owner's
# alone. Killed outright, the instance leaves its socket file behind: the next instance takes it
# over and answers on it.
#   reopen-answer.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
. "$(dirname "$0")/await-first.sh"
require_tools timeout sha256sum realpath python3 stat
data=$(mktemp -d)
first=
cleanup() {
    [ -n "$first" ] && kill -KILL "$first" 2>/dev/null
    rm -rf "$data"
}
trap cleanup EXIT
mkdir -m 700 "$data/runtime" "$data/folder"
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$data/runtime"
fail() {
    echo "FAIL: $1"
    for f in "$data"/out* "$data"/err*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
# The socket's name by the folder's path: "p" and the start of the SHA-256 of its canonical path,
# in the user's own folder in the runtime folder.
hash=$(printf '%s' "$(realpath "$DEVEV_DATA_DIR")" | sha256sum | cut -c1-16)
socket="$XDG_RUNTIME_DIR/devev/p$hash"
# Sends "reopen" on the socket and prints the answer.
ask() {
    timeout 120 python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b"reopen\n")
answer = b""
while not answer.endswith(b"\n"):
    part = s.recv(64)
    if not part:
        break
    answer += part
sys.stdout.write(answer.decode())
' "$1" 2>>"$data/err-ask"
}
answers_ok() { [ "$(ask "$socket")" = "ok" ]; }

"$exe" >"$data/out1" 2>"$data/err1" &
first=$!
await_first "$first" "its socket" test -S "$socket"
answer=$(ask "$socket") || fail "the socket did not answer"
[ "$answer" = "ok" ] || fail "the socket answered '$answer', not 'ok'"

timeout 120 "$exe" --launch-check >"$data/out2" 2>"$data/err2"
status=$?
[ "$status" -eq 0 ] || fail "the second launch exited with $status"
[ ! -s "$data/out2" ] || fail "the second launch ran beside the first one"
kill -0 "$first" 2>/dev/null || fail "the first instance did not survive the requests"
[ "$(stat -c %a "$socket")" = 700 ] || fail "the socket is open to others: $(stat -c %a "$socket")"

kill -KILL "$first"
wait "$first" 2>/dev/null
first=
[ -S "$socket" ] || fail "the killed instance left no socket file to take over"
! answers_ok || fail "a socket with nobody behind it answered"
"$exe" >"$data/out3" 2>"$data/err3" &
first=$!
await_first "$first" "the left socket its own" answers_ok
timeout 120 "$exe" --launch-check >"$data/out4" 2>"$data/err4"
status=$?
[ "$status" -eq 0 ] || fail "the launch beside the new instance exited with $status"
[ ! -s "$data/out4" ] || fail "the launch ran beside the instance that took the socket over"
echo "PASS"
