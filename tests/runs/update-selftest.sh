#!/bin/sh
# The updater end to end on real copies of the application: build 51 finds build 52 in a signed
# test feed, downloads, verifies and stages it, starts the swap script and quits; the script swaps
# the copies and relaunches build 52, which records what it found. Then the swap that fails (as an
# unprivileged user, whom a read-only folder stops), and one line for each refusal.
#   update-selftest.sh DEVEV.app DEVEV-PACK
set -u
source_app=$1
pack=$2
scratch=$(mktemp -d /tmp/devev-selftest-XXXXXX)
chmod 755 "$scratch"
cleanup() {
    chmod -R u+w "$scratch" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
fail() {
    echo "FAIL: $*"
    for file in "$scratch"/*.out "$scratch"/*.err; do
        [ -s "$file" ] && { echo "--- $file"; cat "$file"; }
    done
    exit 1
}

# An application folder labelled VERSION BUILD at PLACE, made from the built one (without its
# debugging sections, which only make the copies slow).
make_app() {
    mkdir -p "$(dirname "$1")"
    cp -a "$base" "$1"
    "$pack" set-version "$1" "$2" "$3" >/dev/null || fail "set-version $2 $3"
}
base="$scratch/base/DEVEV.app"
mkdir -p "$scratch/base"
cp -a "$source_app" "$base"
strip --strip-debug "$base/Contents/MacOS/DEVEV" 2>/dev/null
make_app "$scratch/new/DEVEV.app" 2.1 52
"$pack" image "$scratch/new/DEVEV.app" "$scratch/DEVEV-2.1-52.dmg" || fail "image"
public=$("$pack" keygen "$scratch/secret") || fail "keygen"
other=$("$pack" keygen "$scratch/other") || fail "keygen"

# sign IMAGE BUILD OUTPUT
sign() {
    "$pack" sign-manifest --secret "$scratch/secret" --version 2.1 --build "$2" --minimum 13.0 \
        --url "file://$1" --image "$1" --note "Faster sums" --output "$3" >/dev/null ||
        fail "sign-manifest $*"
}
sign "$scratch/DEVEV-2.1-52.dmg" 52 "$scratch/update.json"

# run NAME APP DATA [VAR=VALUE...] -- ARGS...: the application in the foreground, offscreen.
run() {
    name=$1 app=$2 data=$3
    shift 3
    vars=""
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do vars="$vars $1"; shift; done
    shift
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY -u DEVEV_OFFLINE QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$runtime" $vars timeout 360 "$app/Contents/MacOS/DEVEV" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err"
}

wait_for_marker() {
    tries=0
    while [ ! -f "$1" ] && [ "$tries" -lt 300 ]; do sleep 0.2; tries=$((tries + 1)); done
    [ -f "$1" ] || fail "no marker $1 after 60 s"
}

# --- 1-3: the whole road ---------------------------------------------------------------------
apps="$scratch/apps"
make_app "$apps/DEVEV.app" 2.0 51
data="$scratch/data"
run road "$apps/DEVEV.app" "$data" DEVEV_DATA_DIR="$data" DEVEV_UPDATE_FEED="file://$scratch/update.json" \
    DEVEV_UPDATE_TRASH="$scratch/trash" -- --update-selftest "$public"
[ $? -eq 0 ] || fail "the test half did not exit with 0"
sed 's/\.DEVEV-update-[0-9A-F-]\{36\}\.app$/.DEVEV-update-UUID.app/' "$scratch/road.out" >"$scratch/road.lines"
printf '%s\n' "SELFTEST available build 52" "SELFTEST installing" \
    "SELFTEST staged sibling .DEVEV-update-UUID.app" "SELFTEST helper launched; quitting" \
    >"$scratch/road.expected"
cmp -s "$scratch/road.lines" "$scratch/road.expected" || fail "the test half printed other lines"
wait_for_marker "$data/update-selftest-relaunched.txt"
[ "$(cat "$data/update-selftest-relaunched.txt")" = "$(printf '52\ninstalled')" ] ||
    fail "marker: $(cat "$data/update-selftest-relaunched.txt")"
grep -q '<string>52</string>' "$apps/DEVEV.app/Contents/Info.plist" || fail "the app is not build 52"
"$pack" verify-seal "$apps/DEVEV.app" >/dev/null || fail "the installed app's seal"
[ -z "$(ls -A "$apps" | grep '^\.DEVEV-')" ] || fail "copies left beside the app: $(ls -A "$apps")"
[ -d "$scratch/trash/DEVEV build 51.app" ] || fail "the previous version is not in the trash"
[ "$(ls -A "$data/Updates")" = "last-update.log" ] || fail "updates folder: $(ls -A "$data/Updates")"
grep -q "swapped; previous version kept at" "$data/Updates/last-update.log" || fail "swap log"
echo "PASS the update road: build 51 replaced by 52, relaunched, previous copy in the trash"

# --- 4: the failed swap, as an unprivileged user ----------------------------------------------
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    locked="$scratch/locked"
    make_app "$locked/apps/DEVEV.app" 2.0 51
    mkdir -p "$locked/data"
    cp "$scratch/update.json" "$scratch/DEVEV-2.1-52.dmg" "$locked/"
    sign "$locked/DEVEV-2.1-52.dmg" 52 "$locked/update.json"
    chown -R nobody "$locked"
    chmod 755 "$locked"
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        env HOME="$locked" sh -c '
        env -u DISPLAY -u WAYLAND_DISPLAY -u DEVEV_OFFLINE QT_QPA_PLATFORM=offscreen \
            DEVEV_DATA_DIR="$1/data" DEVEV_UPDATE_FEED="file://$1/update.json" \
            DEVEV_UPDATE_TRASH="$1/trash" DEVEV_UPDATE_TEST_FAIL_SWAP=1 \
            timeout 360 "$1/apps/DEVEV.app/Contents/MacOS/DEVEV" --update-selftest "$2"' \
        sh "$locked" "$public" >"$scratch/locked.out" 2>"$scratch/locked.err"
    [ $? -eq 0 ] || fail "the failing swap's test half did not exit with 0"
    grep -qxF "SELFTEST app folder made read only" "$scratch/locked.out" || fail "no read-only line"
    wait_for_marker "$locked/data/update-selftest-relaunched.txt"
    [ "$(cat "$locked/data/update-selftest-relaunched.txt")" = "$(printf '51\nfailed')" ] ||
        fail "marker after the failed swap: $(cat "$locked/data/update-selftest-relaunched.txt")"
    grep -q '<string>51</string>' "$locked/apps/DEVEV.app/Contents/Info.plist" ||
        fail "the app changed although its swap failed"
    grep -q "could not move the old app aside" "$locked/data/Updates/last-update.log" ||
        fail "the failed swap's log line"
    chmod 755 "$locked/apps"
    echo "PASS the failed swap: build 51 kept and relaunched"
else
    echo "SKIP the failed swap: it needs root, setpriv and the user nobody to run unprivileged"
fi

# --- 5: one line for each refusal ---------------------------------------------------------------
# expect NAME STATUS STREAM LINE [VAR=VALUE...] -- ARGS...
expect() {
    name=$1 status=$2 stream=$3 line=$4
    shift 4
    case_data="$scratch/data-$name"
    run "$name" "$apps/DEVEV.app" "$case_data" DEVEV_DATA_DIR="$case_data" DEVEV_UPDATE_TRASH="$scratch/trash-$name" "$@"
    got=$?
    [ "$got" -eq "$status" ] || fail "$name: status $got"
    [ "$(cat "$scratch/$name.$stream")" = "$line" ] || fail "$name: $(cat "$scratch/$name.$stream")"
}
rm -rf "$apps/DEVEV.app"
make_app "$apps/DEVEV.app" 2.0 51

# An image with one byte changed, under the manifest of the good one.
cp "$scratch/DEVEV-2.1-52.dmg" "$scratch/changed.dmg"
printf 'X' | dd of="$scratch/changed.dmg" bs=1 seek=100 conv=notrunc 2>/dev/null
"$pack" sign-manifest --secret "$scratch/secret" --version 2.1 --build 52 --minimum 13.0 \
    --url "file://$scratch/changed.dmg" --image "$scratch/DEVEV-2.1-52.dmg" \
    --output "$scratch/changed.json" >/dev/null || fail "sign the changed image"
expect changed 1 out "SELFTEST available build 52
SELFTEST installing
SELFTEST FAIL The update couldn't be verified, so nothing was changed." \
    DEVEV_UPDATE_FEED="file://$scratch/changed.json" -- --update-selftest "$public"

expect other-key 1 out "SELFTEST FAIL The update information couldn't be verified." \
    DEVEV_UPDATE_FEED="file://$scratch/update.json" -- --update-selftest "$other"

sign "$scratch/DEVEV-2.1-52.dmg" 51 "$scratch/same.json"
expect same-build 1 out "SELFTEST FAIL up to date" \
    DEVEV_UPDATE_FEED="file://$scratch/same.json" -- --update-selftest "$public"

expect no-feed 1 out "SELFTEST FAIL disabled: test mode without a feed" -- --update-selftest "$public"

# A new version whose seal no longer matches its files.
make_app "$scratch/broken/DEVEV.app" 2.1 52
printf 'changed' >>"$scratch/broken/DEVEV.app/Contents/Info.plist"
"$pack" image "$scratch/broken/DEVEV.app" "$scratch/broken.dmg" || fail "image of the broken app"
sign "$scratch/broken.dmg" 52 "$scratch/broken.json"
expect broken-seal 1 out "SELFTEST available build 52
SELFTEST installing
SELFTEST FAIL The update couldn't be verified, so nothing was changed." \
    DEVEV_UPDATE_FEED="file://$scratch/broken.json" -- --update-selftest "$public"

expect no-key 2 err "usage: --update-selftest <base64 public key>" \
    DEVEV_UPDATE_FEED="file://$scratch/update.json" -- --update-selftest

env -u DISPLAY -u WAYLAND_DISPLAY -u DEVEV_DATA_DIR QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$runtime" "$apps/DEVEV.app/Contents/MacOS/DEVEV" --update-selftest "$public" >"$scratch/no-data.out" \
    2>"$scratch/no-data.err"
[ $? -eq 2 ] || fail "without a data folder: not status 2"
[ "$(cat "$scratch/no-data.err")" = "update self test refused: it needs DEVEV_DATA_DIR (isolated test mode)" ] ||
    fail "without a data folder: $(cat "$scratch/no-data.err")"

# The relaunched half alone (also with both flags): the marker says which build runs and that no
# swap reported anything.
run relaunched "$apps/DEVEV.app" "$scratch/data-relaunched" DEVEV_DATA_DIR="$scratch/data-relaunched" \
    -- --update-selftest "$public" --update-selftest-relaunched
[ $? -eq 0 ] || fail "the relaunched half alone: not status 0"
[ ! -s "$scratch/relaunched.out" ] || fail "the relaunched half printed something"
[ "$(cat "$scratch/data-relaunched/update-selftest-relaunched.txt")" = "$(printf '51\nnone')" ] ||
    fail "the relaunched half's marker: $(cat "$scratch/data-relaunched/update-selftest-relaunched.txt")"

# An application in the user's Applications folder is never replaced by the test.
installed="$scratch/home/Applications/DEVEV.app"
make_app "$installed" 2.0 51
run installed "$installed" "$scratch/data-installed" HOME="$scratch/home" \
    DEVEV_DATA_DIR="$scratch/data-installed" DEVEV_UPDATE_FEED="file://$scratch/update.json" \
    -- --update-selftest "$public"
[ $? -eq 2 ] || fail "an installed application: not status 2"
grep -q "^update self test refused: the application at .* is installed; run the test on a copy$" \
    "$scratch/installed.err" || fail "an installed application: $(cat "$scratch/installed.err")"
grep -q '<string>51</string>' "$installed/Contents/Info.plist" || fail "the installed app changed"
echo "PASS every refusal"
