#!/usr/bin/env bash
# ModuleExports.sh MODULE: MODULE defines exactly one dynamic symbol, the
# function the launcher looks up. Anything more is the libraries linked into
# it leaking out: symbols the loader must hash and may bind other objects
# to, and a C++ interface nobody is meant to call.
set -eu
module=$1
exports=$(nm -D --defined-only --format=posix "$module" | awk '{ print $1, $2 }')
if [ "$exports" != "VeskPlayerMain T" ]; then
    echo "$module exports $(printf '%s\n' "$exports" | wc -l) symbols, not only VeskPlayerMain:"
    printf '%s\n' "$exports" | head -20
    exit 1
fi
