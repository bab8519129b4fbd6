#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a while on a
# copy of its seed corpus, the targets side by side.  Any crash, sanitizer
# report, leak, slow input (over 2 s) or memory blow-up is a finding: the
# script then prints it and exits non-zero.  FUZZ_SECONDS sets the time per
# target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets=(fuzz_run fuzz_real fuzz_reader fuzz_explain fuzz_replay fuzz_fix)

if ! command -v clang++ >/dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-dev
fi

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]}"

work=build/fuzz-ci
rm -rf "$work"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
    cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
    echo "== $t: ${seconds}s"
    (
        rc=0
        "build/fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=2 \
            -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" \
            >"$work/$t/log" 2>&1 || rc=$?
        echo "$rc" >"$work/$t/rc"
    ) &
    pids+=($!)
done
wait "${pids[@]}"

failed=0
for t in "${targets[@]}"; do
    rc=$(cat "$work/$t/rc")
    findings=$(find "$work/$t/artifacts" -type f | wc -l)
    echo "== $t"
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$work/$t/log" || true
    if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
        echo "!! $t: exit status $rc, $findings finding(s):"
        find "$work/$t/artifacts" -type f
        tail -n 60 "$work/$t/log"
        failed=1
    else
        echo "   $t: no finding ($(find "$work/$t/corpus" -type f | wc -l) corpus files)"
    fi
done
exit "$failed"
