#!/usr/bin/env bash
# Runs two builds of network-check on the same files and compares what each
# says: standard output, standard error and exit status, under each set of
# options asked for.  The files: COUNT inputs of the comparison generator,
# the network files of the repository (examples/, the fuzz corpora of whole
# runs and of the reader) and, with --tests, every input the test suite of
# a build runs the program on.  Exit status: 0 no difference, 1 differences,
# 2 usage or build error.  README.md beside this file tells more.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: tests/compare/check_compare.sh [options] OLD NEW

OLD and NEW are two built network-check programs.

options:
  --count N         inputs of the generator (default 2000)
  --seed S          the generator's seed (default 1)
  --tests DIR       also every input the tests of the build in DIR run on
                    (runs its ctest once, NETWORK_TEST_INPUTS set)
  --options "OPTS"  one set of options for both programs; may be given more
                    than once (default: none, and "--trace --dot -")
  --filter FILE     a sed -E script applied to both outputs before they are
                    compared: the differences expected on purpose
  --jobs J          runs at a time (default 4)
  --timeout S       seconds a run may take (default 30)
  --show K          print at most K differing files in full (default 5)
  --keep DIR        copy every differing input into DIR
EOF
    exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
top=$(git -C "$here" rev-parse --show-toplevel)

count=2000
seed=1
tests_dir=
option_sets=()
filter=
jobs=4
timeout=30
show=5
keep=
while [ $# -gt 0 ]; do
    case "$1" in
        --count | --seed | --tests | --options | --filter | --jobs | --timeout | --show | --keep)
            [ $# -ge 2 ] || usage
            case "$1" in
                --count) count=$2 ;;
                --seed) seed=$2 ;;
                --tests) tests_dir=$2 ;;
                --options) option_sets+=("$2") ;;
                --filter) filter=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") ;;
                --jobs) jobs=$2 ;;
                --timeout) timeout=$2 ;;
                --show) show=$2 ;;
                --keep) keep=$2 ;;
            esac
            shift 2
            ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage
old=$(realpath "$1")
new=$(realpath "$2")
for program in "$old" "$new"; do
    [ -x "$program" ] || { echo "check_compare.sh: $program is no program" >&2; exit 2; }
done
[ -z "$filter" ] || [ -r "$filter" ] || { echo "check_compare.sh: cannot read $filter" >&2; exit 2; }
[ ${#option_sets[@]} -gt 0 ] || option_sets=("" "--trace --dot -")

scratch=$(mktemp -d -t network-check-compare.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/inputs" "$scratch/results"

# The generator's inputs.
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Werror -o "$scratch/compare_driver" \
    "$here/compare_driver.cpp" "$here/generate.cpp"
for ((i = 0; i < count; i++)); do
    "$scratch/compare_driver" --seed "$seed" --print-input "$i" \
        >"$scratch/inputs/generated-$i.inp" 2>/dev/null
done

# The network files of the repository.
for file in "$top"/examples/*.inp "$top"/fuzz/corpus/fuzz_run/* "$top"/fuzz/corpus/fuzz_reader/*; do
    [ -f "$file" ] || continue
    relative=${file#"$top"/}
    cp "$file" "$scratch/inputs/repo-${relative//\//_}"
done

# The inputs the tests run on.
if [ -n "$tests_dir" ]; then
    mkdir -p "$scratch/tests"
    echo "running the tests of $tests_dir to gather their inputs"
    NETWORK_TEST_INPUTS="$scratch/tests" ctest --test-dir "$tests_dir" -j "$jobs" >"$scratch/ctest.log" 2>&1 || {
        tail -20 "$scratch/ctest.log" >&2
        echo "check_compare.sh: the tests failed" >&2
        exit 2
    }
    for file in "$scratch"/tests/*.inp; do
        [ -f "$file" ] && mv "$file" "$scratch/inputs/test-$(basename "$file")"
    done
fi

# One input under one set of options, both programs, each in a directory of
# its own where the input is network.inp: "same" or "differs" and the names.
compare_one() {
    local input=$1 set=$2 options=$3
    local work name
    name=$(basename "$input")
    work=$(mktemp -d "$scratch/run.XXXXXX")
    for side in old new; do
        mkdir "$work/$side"
        cp "$input" "$work/$side/network.inp"
        local program=$old
        [ "$side" = new ] && program=$new
        # shellcheck disable=SC2086  # the options are words
        (cd "$work/$side" && timeout "$timeout" "$program" $options network.inp \
            >stdout 2>stderr </dev/null; echo "status $?" >status) || true
        cat "$work/$side/stdout" "$work/$side/stderr" "$work/$side/status" >"$work/$side.all"
        if [ -n "$filter" ]; then sed -E -f "$filter" "$work/$side.all" >"$work/$side.seen"; else
            cp "$work/$side.all" "$work/$side.seen"; fi
    done
    if cmp -s "$work/old.seen" "$work/new.seen"; then
        echo "same $set $name" >"$scratch/results/$set.$name.result"
    else
        echo "differs $set $name" >"$scratch/results/$set.$name.result"
        diff "$work/old.seen" "$work/new.seen" >"$scratch/results/$set.$name.diff" || true
    fi
    rm -rf "$work"
}
export -f compare_one
export old new filter timeout scratch

inputs=$(find "$scratch/inputs" -type f | wc -l)
echo "comparing $inputs files under ${#option_sets[@]} sets of options, $jobs at a time"
for ((s = 0; s < ${#option_sets[@]}; s++)); do
    find "$scratch/inputs" -type f -print0 |
        xargs -0 -P "$jobs" -I{} bash -c 'compare_one "$1" "$2" "$3"' _ {} "$s" "${option_sets[$s]}"
done

runs=$(find "$scratch/results" -name '*.result' -exec cat {} + | grep -c '' || true)
differing=$(find "$scratch/results" -name '*.result' -exec cat {} + | grep -c '^differs ' || true)
shown=0
if [ "$differing" -gt 0 ]; then
    while read -r _ set name; do
        echo "differs: $name with options '${option_sets[$set]}'"
        if [ "$shown" -lt "$show" ]; then
            sed 's/^/    /' "$scratch/results/$set.$name.diff"
            shown=$((shown + 1))
        fi
        if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$scratch/inputs/$name" "$keep/"; fi
    done < <(find "$scratch/results" -name '*.result' -exec cat {} + | grep '^differs ' | sort)
fi
echo "compared $runs runs of $inputs files: $((runs - differing)) the same, $differing differing"
[ "$differing" -eq 0 ]
