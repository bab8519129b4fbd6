#!/usr/bin/env bash
# How long network-check takes to explain a file, against the run of
# `network` itself on the same file: both of the working tree, release
# builds, in rounds that run each once, in turn.
#
#   bench/check_speed.sh [OUTDIR]          (default OUTDIR: build/bench-check)
#
# Environment:
#   RUNS          rounds (default 11; medians are shown)
#   INPUTS        FAMILY-SIZE names for gen_network.py or paths of files
#                 (default: diamonds-22 diamonds-24, long searches on a
#                 network of under a hundred edge lines)
#   CHECK_ARGS    network-check's options (default: --route-budget 0, no
#                 search for a better route: what is left is the prediction
#                 run and the explanation)
#   CPU           the CPU every run is pinned to with taskset (default: the
#                 last one; `none`: no pinning)
#   CXX           the compiler of the build
#
# The figure per input is the median over the rounds of network-check's
# wall time over network's in the same round, with the middle half of those
# ratios; every round starts with the other program.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/build/bench-check}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
RUNS=${RUNS:-11}
INPUTS=${INPUTS:-diamonds-22 diamonds-24}
CHECK_ARGS=${CHECK_ARGS:---route-budget 0}
CPU=${CPU:-$(($(nproc) - 1))}
CXX=${CXX:-g++}

die() {
    echo "check_speed.sh: $*" >&2
    exit 2
}

[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, not '$RUNS'"
PIN=""
if [ "$CPU" != none ]; then
    command -v taskset >/dev/null 2>&1 || die "taskset is missing; install it with: apt-get install -y util-linux"
    taskset -c "$CPU" true 2>/dev/null || die "CPU=$CPU: taskset cannot pin to that CPU"
    PIN="taskset -c $CPU"
fi

echo "== building network and network-check of the working tree"
if ! { CXX=$CXX cmake -S "$ROOT" -B "$OUT/build" -DCMAKE_BUILD_TYPE=Release -DNETWORK_TESTS=OFF \
    -DNETWORK_BENCH=OFF -DNETWORK_FUZZ=OFF >"$OUT/build.log" 2>&1 &&
    cmake --build "$OUT/build" -j "$(nproc)" --target network network-check >>"$OUT/build.log" 2>&1; }; then
    die "the build failed, see $OUT/build.log"
fi
NETWORK=$OUT/build/network
CHECK=$OUT/build/network-check

# input_file NAME: the file of an input, generated on first use.
input_file() {
    local name=$1
    if [ -f "$name" ]; then
        (cd "$(dirname "$name")" && echo "$PWD/$(basename "$name")")
    elif [[ $name =~ ^([a-z]+)-([0-9]+)$ ]]; then
        local dir
        dir=$OUT/inputs/$(sha256sum "$ROOT/bench/gen_network.py" | cut -c1-12)
        mkdir -p "$dir"
        if [ ! -f "$dir/$name.inp" ]; then
            python3 "$ROOT/bench/gen_network.py" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
                -o "$dir/$name.inp.part" >&2 || die "gen_network.py could not write $name"
            mv "$dir/$name.inp.part" "$dir/$name.inp"
        fi
        echo "$dir/$name.inp"
    else
        die "input '$name' is neither FAMILY-SIZE nor a file"
    fi
}

# timed DIR NAME COMMAND...: the wall seconds of one run in DIR; its exit
# status goes to DIR/NAME.status
timed() {
    local dir=$1 name=$2 t0 t1 status=0
    shift 2
    t0=$EPOCHREALTIME
    (cd "$dir" && $PIN "$@" >/dev/null 2>&1) || status=$?
    t1=$EPOCHREALTIME
    echo "$status" >"$dir/$name.status"
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f\n", b - a}'
}

echo "== $(nproc) cores, $(uptime)"
echo "== network-check $CHECK_ARGS against network, $RUNS rounds after one untimed round;${PIN:+ pinned to CPU $CPU}"
echo
echo "| input | network s | network-check s | check/network, per round: median (p25 .. p75) | exit status network, network-check |"
echo "|---|---|---|---|---|"
for input in $INPUTS; do
    file=$(input_file "$input")
    dir=$OUT/runs/$input
    rm -rf "$dir"
    mkdir -p "$dir"
    ln -s "$file" "$dir/network.inp"
    : >"$dir/times.txt"
    for round in $(seq 0 "$RUNS"); do
        # shellcheck disable=SC2086
        if [ $((round % 2)) = 0 ]; then
            n=$(timed "$dir" network "$NETWORK")
            c=$(timed "$dir" check "$CHECK" $CHECK_ARGS network.inp)
        else
            c=$(timed "$dir" check "$CHECK" $CHECK_ARGS network.inp)
            n=$(timed "$dir" network "$NETWORK")
        fi
        if [ "$round" != 0 ]; then echo "$n $c" >>"$dir/times.txt"; fi
    done
    awk -v input="$input" -v status="$(cat "$dir/network.status"), $(cat "$dir/check.status")" '
        function q(a, n, p,  i) { i = 1 + p * (n - 1); return a[int(i)] + (i - int(i)) * (a[int(i) + 1] - a[int(i)]) }
        function sort(a, n,  i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
        { n[NR] = $1; c[NR] = $2; r[NR] = $2 / $1 }
        END {
            sort(n, NR); sort(c, NR); sort(r, NR)
            printf "| %s | %.4f | %.4f | %.3f (%.3f .. %.3f) | %s |\n", input, q(n, NR, 0.5),
                q(c, NR, 0.5), q(r, NR, 0.5), q(r, NR, 0.25), q(r, NR, 0.75), status
        }' "$dir/times.txt"
done
