#!/usr/bin/env bash
# A replay with its report on a small tmpfs that fills and empties while it
# runs: every run stopped by the full disk leaves the start of the report in
# whole lines, and going on from it ends with the uninterrupted run's report.
# Needs root to mount the tmpfs; where mounting is refused it says so and is
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
[ -x "$build/network-check" ] || cmake --workflow --preset release
status=0
python3 bench/replay_full_disk.py "$build/network" "$build/network-check" --count 2000 || status=$?
if [ "$status" = 77 ]; then
    echo "full_disk.sh: skipped (no tmpfs could be mounted)"
    exit 0
fi
exit "$status"
