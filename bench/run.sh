#!/usr/bin/env bash
# Whole-program timings: our release `network` against the two yardstick
# ports (lean709, naive709) and `wc -l`, on generated inputs, in one session.
#
#   bench/run.sh [OUTDIR]          (default OUTDIR: build/bench-run)
#
# Environment:
#   ANCHORS   directory holding build.sh of the yardstick ports (required)
#   RUNS      runs per program and input (default 5; the median is shown)
#   TIME_BIN  the time program that reports peak memory (default /usr/bin/time)
#   INPUTS    inputs to time, FAMILY-SIZE (default: uniform-1000000 diamonds-20
#             diamonds-22 chain-709 chain-1000)
#
# For every input and program (the runs taken in turn, one of each program
# after the other): the median wall time of RUNS runs, the median
# peak resident memory (from /usr/bin/time -v), the exit status, and for
# lean709 the expansions= figure it prints.  Ratios: network / lean709 time,
# and network's peak memory in bytes per edge line next to the budget of
# 32 bytes per edge line + 4 MiB.  Our network.out is compared with lean709's.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/build/bench-run}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
RUNS=${RUNS:-5}
INPUTS=${INPUTS:-"uniform-1000000 diamonds-20 diamonds-22 chain-709 chain-1000"}

if [ -z "${ANCHORS:-}" ] || [ ! -f "$ANCHORS/build.sh" ]; then
    echo "set ANCHORS to the directory that holds build.sh of the yardstick ports" >&2
    exit 2
fi

# ---- build ---------------------------------------------------------------
echo "== building network (release) into $OUT/build"
cd "$ROOT"
if ! cmake --preset bench -B "$OUT/build" >"$OUT/configure.log" 2>&1; then
    echo "   (the bench preset did not configure, see configure.log; plain release build)"
    cmake -S "$ROOT" -B "$OUT/build" -DCMAKE_BUILD_TYPE=Release -DNETWORK_TESTS=OFF \
        -DNETWORK_BENCH=OFF >"$OUT/configure.log" 2>&1 ||
        { echo "configure failed, see $OUT/configure.log" >&2; exit 1; }
fi
cmake --build "$OUT/build" -j8 --target network >"$OUT/build.log" 2>&1 ||
    { echo "build failed, see $OUT/build.log" >&2; exit 1; }
NETWORK=$OUT/build/network
echo "== building the yardsticks into $OUT/anchors"
sh "$ANCHORS/build.sh" "$OUT/anchors" >"$OUT/anchors.log" 2>&1 ||
    { echo "the yardsticks did not build, see $OUT/anchors.log" >&2; exit 1; }

# ---- inputs --------------------------------------------------------------
mkdir -p "$OUT/inputs"
for input in $INPUTS; do
    file=$OUT/inputs/$input.inp
    if [ ! -f "$file" ]; then
        echo "== generating $input"
        python3 "$ROOT/bench/gen_network.py" "${input%-*}" "${input##*-}" --seed 1 \
            -o "$file.part"
        mv "$file.part" "$file"
    fi
done

# ---- measuring -----------------------------------------------------------
TIME_BIN=${TIME_BIN:-/usr/bin/time}
if [ -x "$TIME_BIN" ]; then
    PEAK_FROM="$TIME_BIN -v"
else
    PEAK_FROM="VmHWM in /proc, sampled every 0.5 ms (no $TIME_BIN on this machine)"
    echo "NOTE: $TIME_BIN is missing; peak memory is sampled from /proc/PID/status"
fi

# run_once DIR CMD...: runs CMD in DIR; prints "seconds peak_kib status".
run_once() {
    local dir=$1
    shift
    local t0 t1 peak status
    if [ -x "$TIME_BIN" ]; then
        t0=$(date +%s%N)
        (cd "$dir" && exec "$TIME_BIN" -v -o time.txt "$@" >stdout.txt 2>stderr.txt) || true
        t1=$(date +%s%N)
        peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/time.txt")
        status=$(awk -F': ' '/Exit status/ {print $2}' "$dir/time.txt")
        echo "$(( (t1 - t0) / 1000 )) $peak $status" |
            awk '{printf "%.4f %d %d\n", $1 / 1e6, $2, $3}'
    else
        (cd "$dir" && python3 -c '
import subprocess, sys, time
# VmHWM of the child'"'"'s own address space, sampled until it exits (a getrusage
# figure would include the RSS of this interpreter, inherited through fork)
t0 = time.perf_counter()
peak = 0
with open("stdout.txt", "wb") as o, open("stderr.txt", "wb") as e:
    child = subprocess.Popen(sys.argv[1:], stdout=o, stderr=e)
    while child.poll() is None:
        try:
            with open("/proc/%d/status" % child.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.0005)
t = time.perf_counter() - t0
print("%.4f %d %d" % (t, peak, child.returncode))
' "$@")
    fi
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# summarize NAME RESULTS: RESULTS holds one "seconds peak_kib status" line per
# run; sets MED_T, MED_M (KiB) and STATUS (the distinct statuses).
summarize() {
    local name=$1 results=$2
    MED_T=$(awk '{print $1}' <<<"$results" | median)
    MED_M=$(awk '{print $2}' <<<"$results" | median)
    STATUS=$(awk '{print $3}' <<<"$results" | sort -u | paste -sd/)
    printf '   %-9s %s s  (runs: %s)  peak %s KiB  status %s\n' "$name" "$MED_T" \
        "$(awk '{printf "%s ", $1}' <<<"$results")" "$MED_M" "$STATUS" >&2
}

PROGRAMS="wc lean709 naive709 network"

# run_program PROG DIR: one run of PROG on the network.inp in DIR.
run_program() {
    case $1 in
        wc) run_once "$2" wc -l network.inp ;;
        network) run_once "$2" "$NETWORK" ;;
        *) run_once "$2" "$OUT/anchors/$1" ;;
    esac
}

echo "== $(uptime)"
echo "== $RUNS runs each, median; wall time from date +%s%N around each run,"
echo "   peak memory from $PEAK_FROM"
ROWS=()
for input in $INPUTS; do
    file=$OUT/inputs/$input.inp
    echo "-- $input ($(stat -c %s "$file") bytes)" >&2
    edges=$(head -c 100 "$file" | head -n 1 | tr -d '\r' | awk '{print $2}')
    declare -A R T M S
    for prog in $PROGRAMS; do
        mkdir -p "$OUT/runs/$input/$prog"
        ln -sf "$file" "$OUT/runs/$input/$prog/network.inp"
        R[$prog]=""
    done
    # round robin, so a change of the machine's load hits every program alike
    for _ in $(seq "$RUNS"); do
        for prog in $PROGRAMS; do
            R[$prog]+="$(run_program "$prog" "$OUT/runs/$input/$prog")"$'\n'
        done
    done
    for prog in $PROGRAMS; do
        summarize "$prog" "${R[$prog]%$'\n'}"
        T[$prog]=$MED_T M[$prog]=$MED_M S[$prog]=$STATUS
    done
    lines=$(awk '{print $1}' "$OUT/runs/$input/wc/stdout.txt")
    expansions=$(grep -o "expansions=[0-9]*" "$OUT/runs/$input/lean709/stderr.txt" |
        cut -d= -f2 || true)
    if cmp -s "$OUT/runs/$input/lean709/network.out" "$OUT/runs/$input/network/network.out" &&
        [ "${S[lean709]}" = "${S[network]}" ]; then
        same=yes
    else
        same=NO
    fi
    ROWS+=("$(awk -v name="$input" -v lines="$lines" -v e="$edges" -v x="${expansions:-?}" \
        -v tw="${T[wc]}" -v tl="${T[lean709]}" -v tn="${T[naive709]}" -v tp="${T[network]}" \
        -v ml="${M[lean709]}" -v mp="${M[network]}" -v sl="${S[lean709]}" -v sp="${S[network]}" \
        -v same="$same" 'BEGIN {
            bpe = e > 0 ? sprintf("%.1f", mp * 1024 / e) : "-";
            budget = (32 * e + 4 * 1048576) / 1048576;
            fits = mp / 1024 <= budget ? "yes" : "NO";
            printf "| %s | %s | %s | %.4f | %.4f | %.4f | %.4f | %.2f |",
                name, lines, x, tw, tl, tn, tp, tp / tl;
            printf " %.1f | %.1f | %s | %.1f %s | %s/%s | %s |", ml / 1024, mp / 1024, bpe, budget,
                fits, sl, sp, same }')")
    unset R T M S
done

echo
echo -n "| input | lines | expansions (lean709) | wc -l s | lean709 s | naive709 s | network s"
echo -n " | network/lean709 | lean709 MiB | network MiB | network B/edge line"
echo " | budget MiB (32 B/edge + 4 MiB), met | status lean709/network | same network.out |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
