#!/bin/sh
# Another program's changes to the index survive DEVEV's own writes, and DEVEV's own changes survive
# the other program's. Under Xvfb, with keys typed into the real window, while a script edits
# pages.json as a sync tool would (its version renamed into place):
#  1. it renames a sheet, files one in a folder, deletes one (entry and file) and adds one; Ctrl+N
#     then writes DEVEV's index, which keeps all four changes and the new sheet;
#  2. it puts another account's index (mode 000) in place; Ctrl+N makes a sheet that cannot be
#     listed meanwhile; once a readable index is back, DEVEV takes it in and lists that sheet by
#     itself;
#  3. it drops the open sheet and its file while the user types there; after Ctrl+Q the index
#     lists that sheet under its name.
#   index-outside-changes.sh DEVEV
set -u
exe=$1
. "$(dirname "$0")/require-tools.sh"
require_tools Xvfb xdotool python3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DEVEV_DATA_DIR="$data/folder" DEVEV_OFFLINE=1 DEVEV_EXE="$exe" WORK="$data"

# The other program: "edit.py INDEX STEP" changes the index as the step says.
cat >"$data/edit.py" <<'PY'
import json, os, shutil, sys
path, step = sys.argv[1], sys.argv[2]
pages = os.path.join(os.path.dirname(path), "pages")
A, B, C, D = ("0A1B2C3D-0000-4000-8000-00000000000" + x for x in "ABCD")
F = "0A1B2C3D-0000-4000-8000-0000000000F0"

def put(index, mode=0o644):
    with open(path + ".sync", "w") as out:
        json.dump(index, out)
    os.chmod(path + ".sync", mode)
    os.rename(path + ".sync", path)

if step == "start":
    os.makedirs(pages)
    for sheet, text in ((A, "alpha"), (B, "beta"), (C, "gamma")):
        open(os.path.join(pages, sheet + ".txt"), "w").write(text + "\n")
    put({"groups": [{"id": F, "name": "Folder", "collapsed": False}],
         "pages": [{"id": A, "name": "Alpha", "created": 1.0},
                   {"id": B, "name": "Beta", "created": 2.0},
                   {"id": C, "name": "Gamma", "created": 3.0}],
         "selected": A})
elif step == "edit":
    index = json.load(open(path))
    for page in index["pages"]:
        if page["id"] == A:
            page["name"] = "Apple"
        if page["id"] == B:
            page["group"] = F
    index["pages"] = [page for page in index["pages"] if page["id"] != C]
    os.remove(os.path.join(pages, C + ".txt"))
    open(os.path.join(pages, D + ".txt"), "w").write("from the laptop\n")
    index["pages"].append({"id": D, "name": "Laptop", "created": 4.0})
    put(index)
elif step == "unreadable":
    # Another account's index, which this one may not read.
    shutil.copy(path, path + ".kept")
    put(json.load(open(path)), 0)
elif step == "readable":
    index = json.load(open(path + ".kept"))
    os.remove(path + ".kept")
    index["pages"].append({"id": "0A1B2C3D-0000-4000-8000-0000000000E0", "name": "Phone",
                           "created": 5.0})
    put(index)
elif step.startswith("drop="):
    # Prepared only: the shell drops the sheet in one quick step, while the user types.
    dropped = step[len("drop="):]
    index = json.load(open(path))
    index["pages"] = [page for page in index["pages"] if page["id"] != dropped]
    with open(path + ".drop", "w") as out:
        json.dump(index, out)
PY

# "check.py INDEX WHAT..." succeeds when the index says each WHAT: "Name" listed, "-Name" not
# listed, "Name@Folder" filed there.
cat >"$data/check.py" <<'PY'
import json, sys
try:
    index = json.load(open(sys.argv[1]))
except Exception:
    sys.exit(1)
folders = {g["id"]: g["name"] for g in index.get("groups") or []}
listed = {p["name"]: folders.get(p.get("group")) for p in index["pages"]}
for what in sys.argv[2:]:
    if what.startswith("-"):
        if what[1:] in listed:
            sys.exit(1)
    elif "@" in what:
        name, folder = what.split("@")
        if listed.get(name, "") != folder:
            sys.exit(1)
    elif what not in listed:
        sys.exit(1)
PY

DEVEV_AS=
if [ "$(id -u)" = 0 ]; then
    DEVEV_AS="setpriv --bounding-set -dac_override,-dac_read_search"
    $DEVEV_AS true 2>/dev/null || { echo "SKIP: root cannot give up reading every file here"; exit 77; }
fi
export DEVEV_AS

timeout 600 env -u QT_QPA_PLATFORM "$(dirname "$0")/with-xvfb.sh" sh -eu -c '
    app=
    fail() { echo "FAIL: $1"; [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; cat "$DEVEV_DATA_DIR/pages.json" 2>/dev/null; exit 1; }
    wait_for() { end=$(($(date +%s) + 90)); while ! "$@" >/dev/null 2>&1; do [ "$(date +%s)" -lt $end ] || return 1; sleep 0.1; done; }
    index="$DEVEV_DATA_DIR/pages.json"
    edit() { python3 "$WORK/edit.py" "$index" "$1"; }
    says() { python3 "$WORK/check.py" "$index" "$@"; }

    mkdir -p "$DEVEV_DATA_DIR"
    edit start
    # Permissions hold for the application also when the check runs as root.
    $DEVEV_AS "$DEVEV_EXE" 2>"$WORK/err" &
    app=$!
    wait_for xdotool search --onlyvisible --name "^DEVEV\$" || fail "the window never appeared"
    win=$(xdotool search --onlyvisible --name "^DEVEV\$" | head -n 1)

    # 1. Renamed, filed, deleted and added elsewhere; then a change here.
    edit edit
    sleep 2
    xdotool windowfocus --sync "$win"
    new_sheet() { xdotool key ctrl+n; sleep 0.5; xdotool key Return; } # the new name as it is
    new_sheet
    wait_for says "Sheet 4" || fail "Ctrl+N wrote no index"
    says Apple -Alpha || fail "the other program'"'"'s rename was undone"
    says Beta@Folder || fail "the sheet the other program filed left its folder"
    says -Gamma || fail "the sheet the other program deleted came back"
    says Laptop || fail "the sheet the other program added was dropped"

    # 2. An index that cannot be read, then a readable one.
    edit unreadable
    sleep 2
    new_sheet
    sleep 1
    [ "$(stat -c %a "$index")" = 0 ] || fail "the unreadable index was replaced"
    edit readable
    wait_for says "Sheet 5" "Sheet 4" Phone Apple Beta@Folder -Gamma || fail "the index was not written again once it read"

    # 3. The open sheet (Sheet 5) dropped with its file while the user types there: the typing
    #    goes on for seconds around the moment the other program drops it.
    open=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[\"selected\"])" "$index")
    xdotool type --delay 20 "9 + 1"
    wait_for grep -q "9 + 1" "$DEVEV_DATA_DIR/pages/$open.txt" || fail "the typing was never saved"
    edit "drop=$open"
    xdotool type --delay 100 " + 2 + 3 + 4 + 5 + 6 + 7 + 8" &
    typing=$!
    sleep 1
    rm "$DEVEV_DATA_DIR/pages/$open.txt"
    mv "$index.drop" "$index"
    wait "$typing"
    sleep 1.5
    xdotool key ctrl+q
    wait "$app" || fail "Ctrl+Q ended the process with a failure"
    app=
    says "Sheet 5" "Sheet 4" Phone Apple Laptop || fail "the sheet typed in after the other program dropped it is not listed under its name"
    grep -q "9 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8" "$DEVEV_DATA_DIR/pages/$open.txt" || fail "the typing is lost"
'
status=$?
[ "$status" -eq 0 ] || { cat "$data/err" 2>/dev/null; exit 1; }
echo "PASS"
