#!/usr/bin/env bash
# Builds network at two commits (or takes two built programs), builds the
# comparison driver, and compares the two programs on COUNT generated inputs.
# Exit status: 0 no difference, 1 differences, 2 usage or build error, 3 the
# driver's --require-... checks failed.  README.md beside this file tells more.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: tests/compare/compare.sh [options] OLD NEW [COUNT [SEED]]
       tests/compare/compare.sh [options] --binaries A B [COUNT [SEED]]

OLD and NEW name commits (anything git rev-parse takes); NEW (or OLD) may be
WORKTREE, the working tree as it is now.  With --binaries, A and B are two
built programs.  COUNT defaults to 100000 inputs, SEED to 1.

options, passed on to the driver:
  --jobs J               parallel workers (default: the number of processors)
  --timeout SECONDS      a run taking longer is killed (default 5)
  --max-differences K    stop after K differences (default 5)
  --keep DIR             where the first difference's input is kept (default .)
  --require-shapes, --require-places, --require-no-timeouts
EOF
    exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
top=$(git -C "$here" rev-parse --show-toplevel)

driver_options=()
given_binaries=0
while [ $# -gt 0 ]; do
    case "$1" in
        --binaries) given_binaries=1; shift ;;
        --jobs | --timeout | --max-differences | --keep)
            [ $# -ge 2 ] || usage
            driver_options+=("$1" "$2")
            shift 2
            ;;
        --require-shapes | --require-places | --require-no-timeouts)
            driver_options+=("$1")
            shift
            ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] && [ $# -le 4 ] || usage
old=$1
new=$2
count=${3:-100000}
seed=${4:-1}

scratch=$(mktemp -d -t network-compare.XXXXXX)
worktrees=()
keep_scratch=0
cleanup() {
    for w in "${worktrees[@]}"; do
        git -C "$top" worktree remove --force "$w" >/dev/null 2>&1 || true
    done
    if [ "$keep_scratch" -eq 0 ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT

# One line about what is built: the commit and its subject, or the working
# tree and whether it has changes beyond HEAD.
describe() {
    if [ "$1" = WORKTREE ]; then
        local state=clean
        [ -z "$(git -C "$top" status --porcelain --untracked-files=no)" ] || state="with uncommitted changes"
        echo "the working tree ($state) on $(git -C "$top" log -1 --format='%h %s')"
    else
        git -C "$top" log -1 --format='%h %s' "$1^{commit}"
    fi
}

# Builds target network of REV in $scratch/build-NAME; sets built to its path.
build() {
    local name=$1 rev=$2 src
    if [ "$rev" = WORKTREE ]; then
        src=$top
    else
        local commit
        commit=$(git -C "$top" rev-parse --verify --quiet "$rev^{commit}") || {
            echo "compare.sh: $rev names no commit" >&2
            exit 2
        }
        src=$scratch/src-$name
        git -C "$top" worktree add --detach --quiet "$src" "$commit"
        worktrees+=("$src")
    fi
    local dir=$scratch/build-$name
    if ! { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DNETWORK_TESTS=OFF &&
        cmake --build "$dir" --target network -j "$(nproc)"; } >"$dir.log" 2>&1; then
        cat "$dir.log" >&2
        echo "compare.sh: building $rev failed" >&2
        exit 2
    fi
    built=$dir/network
}

started=$SECONDS
if [ "$given_binaries" -eq 1 ]; then
    a=$old
    b=$new
    echo "A: $a"
    echo "B: $b"
else
    echo "A: $(describe "$old")"
    echo "B: $(describe "$new")"
    build old "$old"
    a=$built
    build new "$new"
    b=$built
fi
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Werror -o "$scratch/compare_driver" \
    "$here/compare_driver.cpp" "$here/generate.cpp"
echo "built in $((SECONDS - started)) s; comparing $count inputs of seed $seed"

compared=$SECONDS
status=0
"$scratch/compare_driver" --a "$a" --b "$b" --count "$count" --seed "$seed" \
    "${driver_options[@]}" || status=$?
echo "compared in $((SECONDS - compared)) s"
if [ "$status" -eq 1 ]; then
    keep_scratch=1
    echo "the builds and the driver named in the replay line are kept in $scratch"
fi
exit "$status"
