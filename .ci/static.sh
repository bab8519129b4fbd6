#!/usr/bin/env bash
# Static checks of src/: clang-tidy with the checked-in .clang-tidy (every
# warning is an error), the layers, doc/design.md's folder table against
# them and the files of src/, then cppcheck.  All must finish clean.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)
command -v cppcheck >/dev/null 2>&1 || need+=(cppcheck)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

# A configured build gives clang-tidy the exact flags of every source file;
# nothing needs to be built.
build=build/static
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
    -DNETWORK_TESTS=OFF >/dev/null

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

tidy_files="$PWD/src/"

echo "== clang-tidy"
runner=$(command -v run-clang-tidy || command -v run-clang-tidy.py || true)
if [ -n "$runner" ]; then
    "$runner" -p "$build" -j "$jobs" -quiet "$tidy_files"
else
    # one file at a time when the parallel runner is missing
    python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
        "$build/compile_commands.json" | grep -P "$tidy_files" |
        xargs -r -n1 clang-tidy -p "$build" --quiet
fi

echo "== layers"
bash .ci/layers.sh

echo "== design"
bash .ci/design.sh

echo "== cppcheck"
cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
    --std=c++20 -I src --quiet src/

echo "static checks: clean"
