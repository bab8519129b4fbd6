#!/usr/bin/env bash
# Data races in network-check --replay: the tsan workflow (network-check, the
# replay tests and the report's fault tests under ThreadSanitizer), then
# replays of a generated tree of JOBS jobs (default 2000) with 1, 3 and 16
# runs at a time.  Any report
# of the sanitizer, or a replay that does not find every job matched, fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-2000}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

cmake --workflow --preset tsan

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
python3 bench/replay_tree.py build/tsan/network "$tree/jobs" "$jobs" --per-dir 250
failed=0
for n in 1 3 16; do
    rc=0
    build/tsan/network-check --replay "$tree/jobs" --jobs "$n" >"$tree/out" 2>"$tree/err" || rc=$?
    summary=$(tail -n 1 "$tree/out")
    echo "== --jobs $n: status $rc: $summary"
    if [ "$rc" -ne 0 ] || grep -q ThreadSanitizer "$tree/err" ||
        [[ $summary != "$jobs matched, 0 differed,"* ]]; then
        head -n 60 "$tree/err"
        failed=1
    fi
done
exit "$failed"
