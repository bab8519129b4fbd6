#!/usr/bin/env bash
# Whole-program timings of the release `network` against the in-tree
# yardstick (bench/yardstick.cpp), and against the `network` of an older
# commit, on generated inputs, all in one session.
#
#   bench/run.sh [OUTDIR]          (default OUTDIR: build/bench-run)
#
# Environment:
#   RUNS      timed runs per program and input (default 11; medians are shown)
#   INPUTS    inputs to time: FAMILY-SIZE (made by gen_network.py), `example`
#             (examples/network.inp) or the path of a file (default: see
#             DEFAULT_INPUTS below)
#   OLD       a git revision: its `network` is built too and timed beside the
#             new one, and their network.out compared byte for byte
#   ANCHORS   a directory holding build.sh of more yardsticks; the programs
#             of it named in ANCHOR_PROGRAMS (default: lean709) are timed too
#   TIME_BIN  the time program that reports peak memory (default /usr/bin/time)
#   CXX       the compiler of the yardstick and of both builds of `network`
#   CPU       the CPU every run is pinned to with taskset (default: the last
#             one; `none`: no pinning), so that the programs of a round meet
#             the same core: on a virtual machine the cores can differ in
#             speed by a third and more, with the load of their neighbours
#
# Each round runs every program once, in turn (old, new, yardstick, anchors),
# so a change of the machine's load hits all of them alike; every round starts
# one program further on in that list, so that no program always follows the
# same one (a run that frees much memory makes the page faults of the next
# one dearer or cheaper).  One untimed round first brings the input into the
# page cache.  The exit status is 1 if the
# old and the new build disagree on any input (network.out, message or exit
# status), 2 on a usage or build problem.
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk's figures
TIMEFORMAT='%3U %3S'  # what bash's `time` reports: user and system CPU seconds

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/build/bench-run}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
RUNS=${RUNS:-11}
DEFAULT_INPUTS="uniform-1000000 uniform-4000000 dense-1000000 diamonds-22 diamonds-24 chain-709 example"
INPUTS=${INPUTS:-$DEFAULT_INPUTS}
ANCHOR_PROGRAMS=${ANCHOR_PROGRAMS:-lean709}
TIME_BIN=${TIME_BIN:-/usr/bin/time}
CXX=${CXX:-g++}
CPU=${CPU:-$(($(nproc) - 1))}
YARDSTICK_FLAGS="-std=c++20 -O2 -Wall -Wextra -Werror"
MANY_EDGES=100000                  # from here on bytes per edge line are shown
BUDGET_PER_EDGE=32                 # peak memory budget: 32 B per edge line ...
BUDGET_FIXED=$((6 * 1024 * 1024))  # ... + 6 MiB (a part-filled 2 MiB page at the end included)

die() {
    echo "run.sh: $*" >&2
    exit 2
}

need() {
    command -v "$1" >/dev/null 2>&1 || die "$1 is missing; install it with: apt-get install -y $2"
}

check_tools() {
    [ -x "$TIME_BIN" ] ||
        die "$TIME_BIN is missing (it reports the peak memory); install it with: apt-get install -y time"
    need python3 python3
    need cmake cmake
    need "$CXX" g++
    if [ -n "${OLD:-}" ]; then need git git; fi
    if [ "$CPU" != none ]; then
        need taskset util-linux
        taskset -c "$CPU" true 2>/dev/null || die "CPU=$CPU: taskset cannot pin to that CPU"
    fi
    [[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, not '$RUNS'"
}

# ---- builds -------------------------------------------------------------------

# build_network SRC BUILD LOG: a release build of `network` from the tree SRC,
# without tests, benchmarks or fuzz targets (so that it needs nothing beyond
# the compiler), the same way for every tree.
build_network() {
    local src=$1 build=$2 log=$3
    if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNETWORK_TESTS=OFF \
        -DNETWORK_BENCH=OFF -DNETWORK_FUZZ=OFF >"$log" 2>&1 &&
        cmake --build "$build" -j "$(nproc)" --target network >>"$log" 2>&1; }; then
        die "the build of $src failed, see $log"
    fi
}

# build_old REV: the `network` of a commit, from its files as `git archive`
# writes them into a scratch tree under OUTDIR (removed again); the binary is
# kept per commit, so a second run with the same OLD builds nothing.
build_old() {
    local commit
    commit=$(git -C "$ROOT" rev-parse --verify --quiet "$1^{commit}") ||
        die "OLD=$1 names no commit of this repository"
    OLD_ID=$(git -C "$ROOT" rev-parse --short "$commit")
    OLD_BIN=$OUT/old/$commit/network
    if [ -x "$OLD_BIN" ]; then
        echo "== network of $OLD_ID (OLD=$1): built before, $OLD_BIN"
        return
    fi
    echo "== building network of $OLD_ID (OLD=$1)"
    local scratch=$OUT/old/$commit.tmp
    rm -rf "$scratch"
    mkdir -p "$scratch/src"
    mkdir -p "$OUT/old/$commit"
    git -C "$ROOT" archive "$commit" | tar -x -C "$scratch/src"
    build_network "$scratch/src" "$scratch/build" "$OUT/old/$commit.log"
    cp "$scratch/build/network" "$OLD_BIN.part"
    mv "$OLD_BIN.part" "$OLD_BIN"
    rm -rf "$scratch"
}

build_all() {
    echo "== building network of the working tree ($(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo '?'))"
    build_network "$ROOT" "$OUT/new" "$OUT/new.log"
    NEW_BIN=$OUT/new/network
    echo "== building the yardstick: $CXX $YARDSTICK_FLAGS"
    mkdir -p "$OUT/bin"
    # shellcheck disable=SC2086
    $CXX $YARDSTICK_FLAGS -o "$OUT/bin/yardstick" "$ROOT/bench/yardstick.cpp" ||
        die "the yardstick did not build"
    if [ -n "${OLD:-}" ]; then build_old "$OLD"; fi
    if [ -n "${ANCHORS:-}" ]; then
        [ -f "$ANCHORS/build.sh" ] || die "ANCHORS=$ANCHORS holds no build.sh"
        echo "== building the yardsticks of ANCHORS ($ANCHOR_PROGRAMS)"
        sh "$ANCHORS/build.sh" "$OUT/anchors" >"$OUT/anchors.log" 2>&1 ||
            die "the yardsticks of ANCHORS did not build, see $OUT/anchors.log"
        for prog in $ANCHOR_LIST; do
            [ -x "$OUT/anchors/$prog" ] || die "ANCHORS built no $prog"
        done
    fi
}

# The programs in the order of a round: NAMES[i] runs BINS[i].
set_programs() {
    NAMES=() BINS=()
    if [ -n "${OLD:-}" ]; then NAMES+=(old) BINS+=("$OLD_BIN"); fi
    NAMES+=(new yardstick) BINS+=("$NEW_BIN" "$OUT/bin/yardstick")
    for prog in $ANCHOR_LIST; do NAMES+=("$prog") BINS+=("$OUT/anchors/$prog"); done
}

# ---- inputs ---------------------------------------------------------------------

# input_file NAME: the file of an input, generated on first use.  Generated
# files are kept per version of gen_network.py, so a changed generator never
# leaves stale files behind.
input_file() {
    local name=$1
    if [ "$name" = example ]; then
        echo "$ROOT/examples/network.inp"
    elif [ -f "$name" ]; then
        (cd "$(dirname "$name")" && echo "$PWD/$(basename "$name")")
    elif [[ $name =~ ^([a-z]+)-([0-9]+)$ ]]; then
        local file=$GEN_DIR/$name.inp
        if [ ! -f "$file" ]; then
            echo "== generating $name" >&2
            python3 "$ROOT/bench/gen_network.py" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
                -o "$file.part" >&2 || die "gen_network.py could not write $name"
            mv "$file.part" "$file"
        fi
        echo "$file"
    else
        die "input '$name' is neither FAMILY-SIZE, nor example, nor a file"
    fi
}

prepare_inputs() {
    GEN_DIR=$OUT/inputs/$(sha256sum "$ROOT/bench/gen_network.py" | cut -c1-12)
    mkdir -p "$GEN_DIR"
    for stale in "$OUT"/inputs/*; do
        if [ "$stale" != "$GEN_DIR" ]; then rm -rf "$stale"; fi
    done
    declare -gA FILE
    for input in $INPUTS; do FILE[$input]=$(input_file "$input"); done
}

# The M of the first line.
edge_lines() { head -c 100 "$1" | head -n 1 | tr -d '\r' | awk '{print $2 + 0}'; }

# ---- measuring ------------------------------------------------------------------

# run_once DIR BIN: one run of BIN in DIR; appends "wall_s peak_kib status
# cpu_s system_s minor_faults" to DIR/results.txt and keeps the run's
# network.out, stdout and stderr.  The wall time is taken around the time
# program, so its start (well under a millisecond) is included, alike for
# every program; the CPU time (user + system, from bash's `time`, in
# milliseconds) does not count the time the run waits for a core on a busy
# machine.  The system time and the page faults show the kernel's share:
# fresh pages, zeroed on first touch, are most of it on large inputs.
run_once() {
    local dir=$1 bin=$2 t0 t1
    rm -f "$dir/network.out"
    t0=$EPOCHREALTIME
    { time (cd "$dir" && { $PIN "$TIME_BIN" -v -o time.txt "$bin" >stdout.txt 2>stderr.txt || true; }); } \
        2>"$dir/cpu.txt"
    t1=$EPOCHREALTIME
    awk -v t0="$t0" -v t1="$t1" -v cpu="$(cat "$dir/cpu.txt")" -F': ' '
        /Maximum resident set size/ { peak = $2 }
        /Minor .*page faults/ { faults = $2 }
        /Exit status/ { status = $2 }
        /Command terminated by signal/ { split($0, w, " "); signal = "sig" w[5] }
        END {
            split(cpu, c, " ")
            printf "%.6f %d %s %.3f %.3f %d\n", t1 - t0, peak, signal != "" ? signal : status,
                c[1] + c[2], c[2], faults
        }' "$dir/time.txt" >>"$dir/results.txt"
    # every run of a program must leave the same result
    local result
    result=$(digest "$dir/network.out")$(digest "$dir/stdout.txt")
    if [ ! -f "$dir/result.sum" ]; then
        echo "$result" >"$dir/result.sum"
    elif [ "$result" != "$(cat "$dir/result.sum")" ]; then
        echo "varies" >"$dir/varies"
    fi
}

digest() {
    if [ -f "$1" ]; then sha256sum <"$1"; else echo "no file"; fi
}

# The run directory of a program on an input.
run_dir() { echo "$OUT/runs/$1/$2"; }

measure_input() {
    local input=$1 i k round count=${#NAMES[@]}
    for i in "${!NAMES[@]}"; do
        local dir
        dir=$(run_dir "$input" "${NAMES[$i]}")
        rm -rf "$dir"
        mkdir -p "$dir"
        ln -s "${FILE[$input]}" "$dir/network.inp"
    done
    for round in $(seq 0 "$RUNS"); do
        for ((k = 0; k < count; k++)); do
            i=$(((round + k) % count))
            dir=$(run_dir "$input" "${NAMES[$i]}")
            run_once "$dir" "${BINS[$i]}"
            if [ "$round" = 0 ]; then  # the untimed round
                rm -f "$dir/results.txt"
            fi
        done
    done
}

# median FORMAT: the median of the numbers on standard input (the mean of the
# two middle ones for an even count), "-" for none.
median() {
    sort -g | awk -v fmt="$1" '{v[NR] = $1}
        END {if (NR) printf fmt "\n", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2; else print "-"}'
}

# The number of columns of results.txt.
RESULT_FIELDS=6

# median_of PROG INPUT FIELD: the median of a column of results.txt (1 wall
# seconds, 2 peak KiB, 4 CPU seconds, 5 system seconds, 6 minor page faults).
median_of() { awk -v f="$3" '{print $f}' "$(run_dir "$2" "$1")/results.txt" | median %.6f; }

statuses() { awk '{print $3}' "$(run_dir "$2" "$1")/results.txt" | sort -u | paste -sd/; }

expansions() {
    grep -o 'expansions=[0-9]*' "$(run_dir "$2" "$1")/stderr.txt" | cut -d= -f2 || echo "-"
}

# same_result A B INPUT: whether two programs left the same network.out, the
# same message (for two builds of `network` only: the yardsticks name no
# place in theirs) and the same exit status.
same_result() {
    local a b
    a=$(run_dir "$3" "$1") b=$(run_dir "$3" "$2")
    if ! cmp -s "$a/network.out" "$b/network.out"; then
        echo "network.out differs"
    elif is_network "$1" && is_network "$2" && ! cmp -s "$a/stdout.txt" "$b/stdout.txt"; then
        echo "message differs"
    elif [ "$(statuses "$1" "$3")" != "$(statuses "$2" "$3")" ]; then
        echo "status differs"
    else
        echo "same"
    fi
}

# paired_ratio A B INPUT: the median over the rounds of A's CPU time over
# B's in the same round; a slow spell of the machine hits both runs of a round.
paired_ratio() {
    paste -d' ' "$(run_dir "$3" "$1")/results.txt" "$(run_dir "$3" "$2")/results.txt" |
        awk -v n="$RESULT_FIELDS" '$(n + 4) > 0 {print $4 / $(n + 4)}' | median %.3f
}

# paired_spread FIELD A B INPUT: A's figure over B's in the same round (FIELD
# 1 wall, 4 CPU time), as "median (p25 .. p75)" over the rounds: the middle
# half of the per-round ratios shows how far one call's figure may stray.
paired_spread() {
    paste -d' ' "$(run_dir "$4" "$2")/results.txt" "$(run_dir "$4" "$3")/results.txt" |
        awk -v f="$1" -v n="$RESULT_FIELDS" '$(f + n) > 0 {print $f / $(f + n)}' | sort -g |
        awk '{v[NR] = $1}
            function q(p,  i) { i = 1 + p * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
            END {if (NR) printf "%.3f (%.3f .. %.3f)\n", q(0.5), q(0.25), q(0.75); else print "-"}'
}

is_network() { [ "$1" = new ] || [ "$1" = old ]; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else printf "-"}'; }

# ---- reporting ------------------------------------------------------------------

report_input() {
    local input=$1 file=${FILE[$1]} edges many=no
    edges=$(edge_lines "$file")
    if [ "$edges" -ge "$MANY_EDGES" ]; then many=yes; fi
    echo
    echo "### $input: $(stat -c %s "$file") bytes, $edges edge lines, $RUNS runs"
    echo
    local head="| program | median s | runs s (min .. max) | ratio to new | median CPU s | CPU ratio to new"
    head+=" | median system s | system s (min .. max) | median page faults | median peak MiB"
    local rule="|---|---|---|---|---|---|---|---|---|---"
    if [ "$many" = yes ]; then
        head+=" | B per edge line | budget MiB (32 B/edge + 6 MiB) | within"
        rule+="|---|---|---"
    fi
    echo "$head | exit status | expansions | network.out |"
    echo "$rule|---|---|---|"
    local t_new c_new
    t_new=$(median_of new "$input" 1)
    c_new=$(median_of new "$input" 4)
    for prog in "${NAMES[@]}"; do
        local t m c sys faults dir row
        dir=$(run_dir "$input" "$prog")
        t=$(median_of "$prog" "$input" 1)
        m=$(median_of "$prog" "$input" 2)
        c=$(median_of "$prog" "$input" 4)
        sys=$(median_of "$prog" "$input" 5)
        faults=$(median_of "$prog" "$input" 6)
        row=$(awk -v p="$(label "$prog")" -v t="$t" -v m="$m" -v e="$edges" -v many="$many" \
            -v r="$(ratio "$t" "$t_new")" -v pf="$BUDGET_PER_EDGE" -v fixed="$BUDGET_FIXED" \
            -v c="$c" -v cr="$(ratio "$c" "$c_new")" -v sys="$sys" -v faults="$faults" \
            -v lo="$(sort -g "$dir/results.txt" | head -n 1 | cut -d' ' -f1)" \
            -v hi="$(sort -g "$dir/results.txt" | tail -n 1 | cut -d' ' -f1)" \
            -v sys_lo="$(cut -d' ' -f5 "$dir/results.txt" | sort -g | head -n 1)" \
            -v sys_hi="$(cut -d' ' -f5 "$dir/results.txt" | sort -g | tail -n 1)" 'BEGIN {
                printf "| %s | %.4f | %.4f .. %.4f | %s | %.3f | %s", p, t, lo, hi, r, c, cr
                printf " | %.3f | %.3f .. %.3f | %d | %.1f", sys, sys_lo, sys_hi, faults, m / 1024
                if (many == "yes") {
                    budget = pf * e + fixed
                    printf " | %.1f | %.1f | %s", m * 1024 / e, budget / 1048576,
                        m * 1024 <= budget ? "yes" : "NO"
                }
            }')
        local out
        out=$(same_result new "$prog" "$input")
        if [ "$prog" = new ]; then out="-"; fi
        if [ -f "$dir/varies" ]; then out+=", VARIES from run to run"; fi
        echo "$row | $(statuses "$prog" "$input") | $(expansions "$prog" "$input") | $out |"
    done
}

label() {
    case $1 in
        old) echo "old ($OLD_ID)" ;;
        new) echo "new" ;;
        *) echo "$1" ;;
    esac
}

# One row per input: the ratios that tell whether a change is slower.
report_summary() {
    echo
    echo "### Summary: median wall time ratios"
    echo
    local head="| input | new s | yardstick s | new/yardstick"
    local rule="|---|---|---|---"
    if [ -n "${OLD:-}" ]; then
        head+=" | old s | new/old | new/old CPU, per round | network.out new = old"
        rule+="|---|---|---|---"
    fi
    for prog in $ANCHOR_LIST; do
        head+=" | $prog s | yardstick/$prog | yardstick/$prog CPU, per round | new/$prog"
        rule+="|---|---|---|---"
    done
    echo "$head | new peak MiB | exit status new | expansions (yardstick) | new vs yardstick |"
    echo "$rule|---|---|---|---|"
    for input in $INPUTS; do
        local tn ty row
        tn=$(median_of new "$input" 1)
        ty=$(median_of yardstick "$input" 1)
        row="| $input | $(printf %.4f "$tn") | $(printf %.4f "$ty") | $(ratio "$tn" "$ty")"
        if [ -n "${OLD:-}" ]; then
            local to same
            to=$(median_of old "$input" 1)
            same=$(same_result new old "$input")
            if [ "$same" != same ]; then DISAGREE+=("$input: $same"); fi
            row+=" | $(printf %.4f "$to") | $(ratio "$tn" "$to")"
            row+=" | $(paired_ratio new old "$input") | $same"
        fi
        for prog in $ANCHOR_LIST; do
            local ta
            ta=$(median_of "$prog" "$input" 1)
            row+=" | $(printf %.4f "$ta") | $(ratio "$ty" "$ta") | $(paired_ratio yardstick "$prog" "$input")"
            row+=" | $(ratio "$tn" "$ta")"
        done
        row+=" | $(awk -v m="$(median_of new "$input" 2)" 'BEGIN {printf "%.1f", m / 1024}')"
        row+=" | $(statuses new "$input") | $(expansions yardstick "$input")"
        echo "$row | $(same_result new yardstick "$input") |"
    done
}

# One row per input: new against each anchor and against old, as the
# median of the per-round ratios with the middle half of them.  With OLD=HEAD
# (a clean tree) new/old is an A/A run, two equal binaries: its spread is
# what the other ratios may stray by themselves.
report_rounds() {
    local anchors=$ANCHOR_LIST
    [ -n "$anchors$OLD_ID" ] || return 0
    echo
    echo "### Per-round ratios: median (p25 .. p75) over the $RUNS rounds"
    echo
    local head="| input" rule="|---"
    for prog in $anchors; do
        head+=" | new/$prog wall | new/$prog CPU"
        rule+="|---|---"
        if [ -n "$OLD_ID" ]; then
            head+=" | old/$prog wall"
            rule+="|---"
        fi
    done
    if [ -n "$OLD_ID" ]; then
        head+=" | new/old wall | new/old CPU"
        rule+="|---|---"
    fi
    echo "$head |"
    echo "$rule|"
    for input in $INPUTS; do
        local row="| $input"
        for prog in $anchors; do
            row+=" | $(paired_spread 1 new "$prog" "$input") | $(paired_spread 4 new "$prog" "$input")"
            if [ -n "$OLD_ID" ]; then row+=" | $(paired_spread 1 old "$prog" "$input")"; fi
        done
        if [ -n "$OLD_ID" ]; then
            row+=" | $(paired_spread 1 new old "$input") | $(paired_spread 4 new old "$input")"
        fi
        echo "$row |"
    done
}

# For every family timed at more than one size: how the times grow with the
# size, and the ratio new/yardstick at each size side by side.
report_scaling() {
    local families
    families=$(for input in $INPUTS; do
        if [[ $input =~ ^([a-z]+)-([0-9]+)$ ]]; then echo "${BASH_REMATCH[1]}"; fi
    done | sort | uniq -d)
    [ -n "$families" ] || return 0
    echo
    echo "### Growth with the size"
    echo
    echo "| family | sizes | edge lines | new s | yardstick s | new/yardstick |"
    echo "|---|---|---|---|---|---|"
    for family in $families; do
        local sizes="" lines="" tns="" tys="" rs=""
        for input in $INPUTS; do
            [[ $input == "$family"-* ]] || continue
            local tn ty
            tn=$(median_of new "$input" 1)
            ty=$(median_of yardstick "$input" 1)
            sizes+="${sizes:+ → }${input#*-}"
            lines+="${lines:+ → }$(edge_lines "${FILE[$input]}")"
            tns+="${tns:+ → }$(printf %.4f "$tn")"
            tys+="${tys:+ → }$(printf %.4f "$ty")"
            rs+="${rs:+ → }$(ratio "$tn" "$ty")"
        done
        echo "| $family | $sizes | $lines | $tns | $tys | $rs |"
    done
}

# What the figures were measured on.
machine() {
    local model os
    model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
    # shellcheck disable=SC1091
    os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
    echo "$(nproc) cores, ${model:-unknown CPU}, ${os:-unknown system}, $($CXX --version | head -n 1)"
}

# ---- main -----------------------------------------------------------------------

check_tools
ANCHOR_LIST=${ANCHORS:+$ANCHOR_PROGRAMS}
PIN=""
if [ "$CPU" != none ]; then PIN="taskset -c $CPU"; fi
OLD_ID=""
build_all
set_programs
prepare_inputs
DISAGREE=()

echo "== machine: $(machine)"
echo "== $(uptime)"
echo "== $RUNS timed runs of each program per input after one untimed round; medians;${PIN:+ pinned to CPU $CPU;}"
echo "   wall time from \$EPOCHREALTIME around $TIME_BIN -v, peak resident memory from it"
for input in $INPUTS; do
    echo "-- timing $input" >&2
    measure_input "$input"
    report_input "$input"
done
report_summary
report_rounds
report_scaling
if [ "${#DISAGREE[@]}" -gt 0 ]; then
    echo
    echo "THE OLD AND THE NEW BUILD DISAGREE:"
    printf '  %s\n' "${DISAGREE[@]}"
    exit 1
fi
