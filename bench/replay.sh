#!/usr/bin/env bash
# Times network-check --replay against running network once per job
# directory, and measures its peak memory for two sizes of archive.
#
#   bench/replay.sh [WORKDIR]      (default: a fresh directory from mktemp -d)
#
# Environment:
#   BUILD   the build holding network and network-check (default build/release)
#   JOBS    runs at a time for --replay and xargs -P (default: nproc)
#   COUNT   jobs of the timed archive (default 10000)
#   SIZES   archive sizes whose peak memory is measured (default "1000 100000")
#   SLOW    jobs of an archive in which one job in 200 runs a long search,
#           replayed with 1, 4, the CPUs and 64 runs at a time (default 20000;
#           0 leaves it out)
#
# The archives are written by bench/replay_tree.py into WORKDIR (kept, and
# reused when they are there).  The per-job baselines never write into the
# archive: each shell takes one scratch directory of its own, links the
# job's network.inp into it, runs network there and compares the
# network.out it writes with the stored one (cmp), printing the directory
# of every job that differs; xargs hands each shell 50 directories.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
JOBS=${JOBS:-$(nproc)}
COUNT=${COUNT:-10000}
SIZES=${SIZES:-"1000 100000"}
SLOW=${SLOW:-20000}
WORK=${1:-$(mktemp -d)}
mkdir -p "$WORK"
NETWORK=$BUILD/network
CHECK=$BUILD/network-check

archive() {
    local dir=$WORK/jobs-$1
    [ -d "$dir" ] || python3 "$ROOT/bench/replay_tree.py" "$NETWORK" "$dir" "$1"
    echo "$dir"
}

# an archive of $1 jobs of which one in 200 runs a long search
slow_archive() {
    local dir=$WORK/slow-$1
    [ -d "$dir" ] ||
        python3 "$ROOT/bench/replay_tree.py" "$NETWORK" "$dir" "$1" --slow $(($1 / 200)) --link \
            >/dev/null
    echo "$dir"
}

# one shell's share of the job directories (its arguments): run and compare
per_job='s=$(mktemp -d) && cd "$s" || exit 2
for d in "$@"; do
    ln -sf "$d/network.inp" network.inp
    "$NETWORK" >/dev/null
    cmp -s network.out "$d/network.out" || echo "$d"
done
rm -rf "$s"'
export NETWORK

seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'
}

replay() { "$CHECK" --replay "$1" --jobs "$JOBS"; }
by_xargs() { find -H "$1" -name network.inp -printf '%h\n' | xargs -P "$JOBS" -n 50 sh -c "$per_job" sh; }
by_loop() {
    local s d
    s=$(mktemp -d)
    find -H "$1" -name network.inp -printf '%h\n' | (
        cd "$s"
        while IFS= read -r d; do
            ln -sf "$d/network.inp" network.inp
            "$NETWORK" >/dev/null
            cmp -s network.out "$d/network.out" || echo "$d"
        done
    )
    rm -rf "$s"
}

timed=$(archive "$COUNT")
echo "== $COUNT jobs, $JOBS at a time (seconds of wall time)"
echo "network-check --replay: $(seconds replay "$timed")"
echo "xargs -P $JOBS, network per job: $(seconds by_xargs "$timed")"
echo "one shell loop, network per job: $(seconds by_loop "$timed")"

echo "== peak resident memory of network-check --replay (/usr/bin/time -v)"
for size in $SIZES; do
    dir=$(archive "$size")
    /usr/bin/time -v "$CHECK" --replay "$dir" --jobs "$JOBS" 2>"$WORK/time-$size" | tail -1
    echo "$size jobs: $(grep 'Maximum resident' "$WORK/time-$size" | awk '{print $NF}') KB"
done

if [ "$SLOW" -gt 0 ]; then
    slow=$(slow_archive "$SLOW")
    echo "== $SLOW jobs, one in 200 slow (seconds of wall time; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    for runs in 1 4 "$(nproc)" 64; do
        echo "--jobs $runs: $(seconds "$CHECK" --replay "$slow" --jobs "$runs")"
    done
fi
