# Sourced by the run checks that start a first instance in the background and wait for it to
# reach a state: waits up to 120 s while the instance still runs, failing (through the check's
# own `fail`) when it ends or never gets there.
#   . "$(dirname "$0")/await-first.sh"; await_first "$first" "the socket" test -S "$socket"
await_first() {
    local pid=$1 what=$2
    shift 2
    local i=0
    until "$@"; do
        i=$((i + 1))
        [ $i -lt 2400 ] || fail "the first instance never made $what"
        kill -0 "$pid" 2>/dev/null || fail "the first instance ended"
        sleep 0.05
    done
}
