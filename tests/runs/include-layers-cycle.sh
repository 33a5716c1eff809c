#!/bin/sh
# The include check fails on folders that include each other, directly or round a cycle, and names
# each include line of the cycle; a tree that only points one way passes.
#   include-layers-cycle.sh scripts/check-include-layers
set -u
check=$1
tree=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$tree" "$out"' EXIT
mkdir -p "$tree/a" "$tree/b" "$tree/c" "$tree/d"
printf '#include "b/B.h"\n' > "$tree/a/A.h"
printf '#include "c/C.h"\n#include "d/D.h"\n' > "$tree/b/B.h"
printf '#pragma once\n' > "$tree/d/D.h"
printf '#pragma once\n' > "$tree/c/C.h"

if ! "$check" "$tree" >"$out" 2>&1; then
    echo "FAIL: a tree without cycles was refused"; cat "$out"; exit 1
fi
printf '#include "a/A.h"\n' > "$tree/c/C.cpp"
if "$check" "$tree" >"$out" 2>&1; then
    echo "FAIL: the cycle a -> b -> c -> a passed"; cat "$out"; exit 1
fi
for line in 'a/A.h:1: #include "b/B.h"' 'b/B.h:1: #include "c/C.h"' 'c/C.cpp:1: #include "a/A.h"'; do
    if ! grep -qF "$line" "$out"; then
        echo "FAIL: the report does not name $line"; cat "$out"; exit 1
    fi
done
if grep -qF 'd/D.h' "$out"; then
    echo "FAIL: the report names an include outside the cycle"; cat "$out"; exit 1
fi
