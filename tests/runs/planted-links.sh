#!/bin/sh
# A data folder another account can write (or a sync tool fills) reaches nothing of the user's
# outside it. Another account plants, in four data folders of the user's:
#   sheet - a link "pages/leak.txt" to the user's private ~/secret.txt;
#   index - "pages.json" as a link to the user's ~/.ssh/id_test;
#   pages - "pages" as a link to the user's ~/docs, which holds a leftover-like ".draft.txt.abc.tmp"
#           and "thesis.txt", with an index whose "pendingDelete" names "thesis";
#   modes - a "pages.json" of its own with mode 06777, which the launch rewrites.
# One launch of DEVEV on each (--launch-check, side by side). Then: no file of the data folders
# holds a byte of the user's secrets, the links and their targets are as they were, ~/docs is
# untouched and nothing went to the Trash, and the rewritten index is the user's with the
# permissions of a new file (0666 less the umask 022), without set-ID or execute bits.
# As root the application runs as another user (nobody), root being the other account; otherwise
# one account plays both, and the last check only asks for no set-ID or execute bits.
#   planted-links.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools timeout python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
umask 022
fail() {
    echo "FAIL: $1"
    exit 1
}
# A check that fails is said, and the others still run.
failed=0
problem() {
    echo "FAIL ($1): $2"
    failed=1
}

if [ "$(id -u)" -eq 0 ]; then
    require_tools setpriv
    app_uid=65534
    as_app() { setpriv --reuid=$app_uid --regid=$app_uid --clear-groups "$@"; }
    if ! as_app test -x "$exe"; then
        cp "$exe" "$scratch/DEVEV" && chmod 755 "$scratch/DEVEV" || fail "cannot copy $exe"
        exe=$scratch/DEVEV
    fi
else
    app_uid=$(id -u)
    as_app() { "$@"; }
fi
own() { [ "$(id -u)" -eq "$app_uid" ] || chown -R "$app_uid:$app_uid" "$@"; }

# The user's home and its private files.
home=$scratch/home
mkdir -p "$home/.ssh" "$home/docs" "$home/data" "$home/config"
printf 'API_TOKEN=s3cr3t-token\n' >"$home/secret.txt"
printf -- '-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n' >"$home/.ssh/id_test"
printf 'a draft being written\n' >"$home/docs/.draft.txt.abc.tmp"
printf 'My thesis\n' >"$home/docs/thesis.txt"
chmod 600 "$home/secret.txt" "$home/.ssh/id_test"
mkdir -m 1777 "$scratch/tmp"
for case in sheet index pages modes; do
    mkdir -p "$scratch/$case/pages"
done
own "$home" "$scratch/sheet" "$scratch/index" "$scratch/pages" "$scratch/modes"
chmod 700 "$home"
ls -lA "$home/docs" >"$scratch/docs.before"

# What the other account plants.
ln -s "$home/secret.txt" "$scratch/sheet/pages/leak.txt"
ln -s "$home/.ssh/id_test" "$scratch/index/pages.json"
rmdir "$scratch/pages/pages"
ln -s "$home/docs" "$scratch/pages/pages"
printf '{"pages":[{"id":"notes","name":"Notes","created":1}],"pendingDelete":["thesis"]}' \
    >"$scratch/pages/pages.json"
# An index the launch rewrites, as a deletion pending at the last end becomes final.
printf '{"pages":[{"id":"A","name":"A","created":1}],"pendingDelete":["gone"]}' \
    >"$scratch/modes/pages.json"
chmod 06777 "$scratch/modes/pages.json"

launch() {
    as_app env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME="$home" TMPDIR="$scratch/tmp" \
        XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        DEVEV_DATA_DIR="$scratch/$1" DEVEV_OFFLINE=1 QT_QPA_PLATFORM=offscreen \
        timeout 120 "$exe" --launch-check >"$scratch/$1.out" 2>"$scratch/$1.err"
}
for case in sheet index pages modes; do
    launch "$case" &
done
wait
for case in sheet index pages modes; do
    grep -q '^LAUNCH_OK$' "$scratch/$case.out" \
        || { cat "$scratch/$case.out" "$scratch/$case.err"; fail "the launch on '$case' failed"; }
done

# No regular file of a data folder holds the secrets (links are not followed).
for case in sheet index; do
    leaked=$(find "$scratch/$case" -type f -exec grep -l -e 'API_TOKEN' -e 'PRIVATE KEY' {} +)
    [ -z "$leaked" ] || problem $case "the user's secret was copied into the data folder: $leaked"
done
[ "$(cat "$home/secret.txt")" = "API_TOKEN=s3cr3t-token" ] || problem sheet "the secret changed"
[ "$(readlink "$scratch/index/pages.json")" = "$home/.ssh/id_test" ] \
    || problem index "the linked index was replaced"
grep -q 'PRIVATE KEY' "$home/.ssh/id_test" || problem index "the key changed"

# The linked sheets folder: nothing removed, moved or written.
ls -lA "$home/docs" >"$scratch/docs.after"
cmp -s "$scratch/docs.before" "$scratch/docs.after" \
    || problem pages "~/docs was acted on: $(diff "$scratch/docs.before" "$scratch/docs.after")"
[ "$(cat "$home/docs/thesis.txt" 2>/dev/null)" = "My thesis" ] || problem pages "the thesis moved"
[ -z "$(ls -A "$home/data/Trash/files" 2>/dev/null)" ] || problem pages "a file went to the Trash"
[ -L "$scratch/pages/pages" ] || problem pages "the linked sheets folder was replaced"

# The rewritten index: the user's, with a new file's permissions.
index=$scratch/modes/pages.json
mode=$(stat -c %a "$index")
owner=$(stat -c %u "$index")
if grep -q '"gone"' "$index"; then
    problem modes "the index was not rewritten"
elif [ "$owner" -ne "$app_uid" ]; then
    problem modes "the index is owned by $owner"
elif [ $((0$mode & 07111)) -ne 0 ]; then
    problem modes "the index has mode $mode"
elif [ "$(id -u)" -eq 0 ] && [ "$mode" != 644 ]; then
    problem modes "the index has mode $mode, not 644"
fi
[ "$failed" -eq 0 ] || exit 1
echo "PASS"
