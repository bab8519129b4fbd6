#!/usr/bin/env bash
# The README's pictures, drawn by the commands it documents: each example
# through "network-check --dot -", the DOT kept in doc/ beside the SVG that
# "dot -Tsvg" renders from it.
#
#     scripts/pictures.sh [--check] [NETWORK_CHECK]
#
# With --check nothing is written: the DOT the program draws today is
# compared with the DOT kept, and a difference fails (the SVG depends on the
# Graphviz version, the DOT does not).  NETWORK_CHECK defaults to the
# release build's.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
program=${1:-build/release/network-check}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
# picture name: example input
for pair in example:first-ordering disagreement:second-ordering cycle:cycle; do
    picture=doc/network-check-${pair%%:*}
    input=examples/${pair#*:}.inp
    # the report goes to standard error; its status (1 for warnings, 3 for
    # a stop) is the file's, and only 2 means nothing was drawn
    set +e
    "$program" --dot - "$input" >"$scratch/drawn.dot" 2>/dev/null
    drawn=$?
    set -e
    if [ "$drawn" -eq 2 ]; then
        echo "pictures: $program could not draw $input" >&2
        exit 2
    fi
    if [ "$check" -eq 1 ]; then
        if ! cmp -s "$scratch/drawn.dot" "$picture.dot"; then
            echo "pictures: $picture.dot is not what $input draws today; run scripts/pictures.sh" >&2
            diff -u "$picture.dot" "$scratch/drawn.dot" | head -20 >&2 || true
            status=1
        fi
    else
        cp "$scratch/drawn.dot" "$picture.dot"
        dot -Tsvg "$picture.dot" -o "$picture.svg"
    fi
done
exit "$status"
