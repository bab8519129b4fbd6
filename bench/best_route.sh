#!/usr/bin/env bash
# The best-route part of network-check on the files of gen_best_route.py
# (COUNT seeds of each kind, 1..COUNT) and on the 26-diamond chain of
# gen_network.py: per kind, how the files were decided, the part's own time
# (best_route_bench: only the step that decides, the run of the program
# before it not counted) and the growth of the peak resident memory during
# it; the peak resident memory of the whole network-check on the kind's
# largest file; and over the files not decided, the median gap (bound -
# best) / bound between the best route found and the value no simple route
# is worth more than.
#
#   bench/best_route.sh [BUILD_DIR [COUNT]]     (defaults: build/bench, 20)
#
# BUILD_DIR is a build of the bench preset (best_route_bench and
# network-check in it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-20}
bench=$build/bench/best_route_bench
check=$build/network-check
for program in "$bench" "$check"; do
    [ -x "$program" ] || { echo "best_route.sh: $program is missing (cmake --build --preset bench)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "best_route.sh: /usr/bin/time is missing (apt-get install -y time)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

kinds="layered cyclic layered-distinct cyclic-distinct cyclic-gain layered-signed cyclic-signed wide wide-gain wide-signed"
for kind in $kinds; do
    for seed in $(seq 1 "$count"); do
        python3 bench/gen_best_route.py "$kind" "$seed" > "$dir/$kind-$seed.inp"
    done
done
python3 bench/gen_network.py diamonds 26 > "$dir/diamonds-1.inp"

printf '%-17s %5s %8s %-28s %9s %9s %10s %11s %10s\n' kind files lines "decided (acyclic/unit/search/not)" \
    "median s" "max s" "peak+ KB" "check KB" "median gap"
for kind in $kinds diamonds; do
    files=("$dir/$kind"-[0-9]*.inp)
    "$bench" "${files[@]}" > "$dir/$kind.out"
    largest=$(ls -S "${files[@]}" | head -1)
    # network-check's own status (1 for a warning, 3 for a stop) is no failure here
    /usr/bin/time -o "$dir/time" -f '%M' "$check" "$largest" > /dev/null 2>&1 || true
    peak=$(tail -1 "$dir/time")
    sort -k7 -g "$dir/$kind.out" | awk -v kind="$kind" -v peak="$peak" '
        { n++; lines = $3 > lines ? $3 : lines; how[$4]++; t[n] = $7; g = $8 > g ? $8 : g
          if ($9 != "-") gaps[++u] = $9 + 0 }
        END {
            # the gaps of the undecided files, in order, and their median
            for (i = 2; i <= u; i++)
                for (j = i; j > 1 && gaps[j - 1] > gaps[j]; j--) {
                    x = gaps[j]; gaps[j] = gaps[j - 1]; gaps[j - 1] = x
                }
            printf "%-17s %5d %8d %-28s %9.4f %9.4f %10d %11d %10s\n", kind, n, lines,
                sprintf("%d/%d/%d/%d", how["acyclic"], how["unit"], how["search"], how["not"]),
                t[int((n + 1) / 2)], t[n], g, peak, u ? gaps[int((u + 1) / 2)] : "-"
        }'
done
