#!/usr/bin/env bash
# Style check: every C++ source under src/ tests/ bench/ fuzz/ must already be
# as clang-format (with .clang-format) writes it.  Fix with the same command
# and -i in place of --dry-run --Werror.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y clang-format
fi

dirs=()
for d in src tests bench fuzz; do
    [ -d "$d" ] && dirs+=("$d")
done
mapfile -t files < <(find "${dirs[@]}" -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) | sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "format.sh: no sources found" >&2
    exit 1
fi

clang-format --version
if clang-format --dry-run --Werror "${files[@]}"; then
    echo "format.sh: ${#files[@]} files formatted"
else
    echo "format.sh: files above need clang-format -i" >&2
    exit 1
fi
