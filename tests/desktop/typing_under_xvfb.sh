#!/bin/sh
# Types a sheet into the real window on a virtual X display with a window manager, as a user
# would, then quits it with SIGTERM and checks the saved text and the answers shown for it.
# Usage: typing_under_xvfb.sh DEVEV_BINARY SHEET_ANSWERS_BINARY
# Exits 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -eu
[ -n "${TRACE:-}" ] && set -x

app=$1
answers=$2

for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
set -eu
[ -n "${TRACE:-}" ] && set -x
app=$1
data=$2
DEVEV_DATA_DIR=$data DEVEV_OFFLINE=1 QT_QPA_PLATFORM=xcb "$app" >"$data/../app.log" 2>&1 &
pid=$!
# Polls (up to 30 s) until the window is mapped and has the keyboard: the application is another
# process, with no way to be told.
window=""
tries=0
while :; do
    if [ -z "$window" ]; then
        window=$(xdotool search --onlyvisible --name '^DEVEV$' 2>/dev/null | head -n 1) || true
    fi
    if [ -n "$window" ]; then
        xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null \
            || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 150 ]; then
        echo "the window did not appear or take the keyboard: window '$window'," \
            "focus '$(xdotool getwindowfocus 2>&1)', active '$(xdotool getactivewindow 2>&1)'," \
            "named '$(xdotool search --name DEVEV 2>&1 | tr '\n' ' ')'" >&2
        kill -TERM "$pid" 2>/dev/null || true
        exit 1
    fi
    sleep 0.2
done
for part in 10 Return 20 Return Total Return Return 5 Return Total; do
    case $part in
        Return) xdotool key --clearmodifiers Return ;;
        *) xdotool type --clearmodifiers --delay 40 "$part" ;;
    esac
done
# Settings opens from its key as a window titled exactly "Settings" (the title the desktop shows,
# _NET_WM_NAME, with no application name added).
xdotool key --clearmodifiers ctrl+comma
tries=0
settings=""
until [ -n "$settings" ]; do
    settings=$(xdotool search --onlyvisible --name '^Settings' 2>/dev/null | head -n 1) || true
    tries=$((tries + 1))
    if [ "$tries" -gt 150 ]; then
        echo "no Settings window after Ctrl+," >&2
        kill -TERM "$pid" 2>/dev/null || true
        exit 1
    fi
    [ -n "$settings" ] || sleep 0.2
done
title=$(xprop -id "$settings" _NET_WM_NAME)
if [ "$title" != '_NET_WM_NAME(UTF8_STRING) = "Settings"' ]; then
    echo "the Settings window is titled: $title" >&2
    kill -TERM "$pid" 2>/dev/null || true
    exit 1
fi
# The normal quit writes what the save timer has not written yet.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
exit "$status"
SESSION

mkdir -p "$work/data"
# The session runs under the window manager, ready before the window maps.
if ! "$(dirname "$0")/../runs/with-xvfb.sh" -s 1280x800x24 sh "$(dirname "$0")/../runs/under-openbox.sh" "$work" \
    sh "$work/session.sh" "$app" "$work/data"; then
    echo "FAIL: the session did not end normally"
    echo "--- application:"
    cat "$work/app.log" || true
    echo "--- window manager:"
    cat "$work/openbox.log" || true
    exit 1
fi

sheets=$(ls "$work/data/pages"/*.txt 2>/dev/null | wc -l)
if [ "$sheets" -ne 1 ]; then
    echo "FAIL: expected one sheet file, found $sheets"
    exit 1
fi
sheet=$(ls "$work/data/pages"/*.txt)
printf '10\n20\nTotal\n\n5\nTotal' >"$work/expected.txt"
if ! cmp -s "$sheet" "$work/expected.txt"; then
    echo "FAIL: the saved sheet differs from what was typed:"
    od -c "$sheet"
    exit 1
fi

"$answers" "$sheet" >"$work/answers.txt"
if ! grep -qx "$(printf '2\t30')" "$work/answers.txt" \
    || ! grep -qx "$(printf '5\t5')" "$work/answers.txt"; then
    echo "FAIL: the totals are not 30 and 5:"
    cat "$work/answers.txt"
    exit 1
fi
echo "PASS: typed sheet saved exactly; totals 30 and 5"
