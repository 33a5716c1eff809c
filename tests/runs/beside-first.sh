# Sourced by the run checks where a second launch meets a running first instance. The caller
# defines first_launch (the first instance, run in a subshell of its own), first_ready (true once
# it holds the folder), second_launch (the second, with --launch-check) and second_checks (more
# checks, which may call `verdict`), and sources await-first.sh. run_beside_first OUT starts the
# first, waits until it is ready, runs the second and writes OUT.verdict: "ok" when the second
# ended with status 0 without running (no LAUNCH_OK), the first still runs and the checks pass;
# otherwise what went wrong. The outputs are OUT.out1, OUT.err1, OUT.out2 and OUT.err2. The first
# is ended afterwards.
#   . "$(dirname "$0")/beside-first.sh"; run_beside_first "$scratch/case"
run_beside_first() {
    out=$1
    (first_launch) >"$out.out1" 2>"$out.err1" &
    first=$!
    (
        verdict() {
            echo "$1" >"$out.verdict"
            exit 0
        }
        fail() { verdict "the first instance did not start"; }
        await_first "$first" "its claim on the folder" first_ready
        (second_launch) >"$out.out2" 2>"$out.err2"
        status=$?
        [ "$status" -eq 0 ] || verdict "the second launch exited with $status"
        [ ! -s "$out.out2" ] || verdict "the second launch ran beside the first"
        kill -0 "$first" 2>/dev/null || verdict "the first instance ended"
        second_checks
        verdict ok
    )
    kill "$first" 2>/dev/null
    wait "$first" 2>/dev/null
}
