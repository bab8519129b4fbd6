#!/bin/sh
# The harness must report every kind of difference that alter_network.sh
# makes, keep the input of the first one, and reproduce it from its index;
# and it must report none when the stand-in changes nothing.
# usage: detects_difference.sh DRIVER NETWORK STAND_IN
set -u
driver=$1
network=$2
stand_in=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
NETWORK_REAL=$network
export NETWORK_REAL

fail() {
    echo "FAIL: $*"
    cat "$work/log"
    exit 1
}

ALTER=none "$driver" --a "$network" --b "$stand_in" --count 300 --seed 1 >"$work/log" 2>&1 ||
    fail "the unchanged stand-in was reported different"

# each kind of change, the part of the outcome the report must name, and the
# time limit of a run
for row in output:network.out:5 status:exit:5 stdout:stdout:5 missing:network.out:5 \
    leftover:other-names-left-behind:5 slow:exit:1; do
    mode=${row%%:*}
    limit=${row##*:}
    part=${row#*:}
    part=$(echo "${part%:*}" | tr - ' ')
    ALTER=$mode "$driver" --a "$network" --b "$stand_in" --count 3000 --seed 1 \
        --timeout "$limit" --max-differences 2 --keep "$work" >"$work/log" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$mode: exit status $status, not 1"
    index=$(sed -n 's/^difference at index \([0-9]*\) .*/\1/p' "$work/log" | head -n 1)
    [ -n "$index" ] || fail "$mode: no difference reported"
    grep -q "^difference at index $index (.*): $part\$" "$work/log" ||
        fail "$mode: the first difference does not name $part alone"
    "$driver" --seed 1 --print-input "$index" 2>/dev/null | cmp -s - "$work/compare-difference-$index.inp" ||
        fail "$mode: the kept input is not the input of index $index"
    ALTER=$mode "$driver" --a "$network" --b "$stand_in" --seed 1 --first "$index" --count 1 \
        --timeout "$limit" --jobs 1 --keep "$work" >"$work/log" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$mode: index $index replayed with exit status $status, not 1"
    echo "$mode: found at index $index ($part), kept and replayed"
done
