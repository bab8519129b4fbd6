#!/usr/bin/env bash
# The README's test command from checkouts that are not this one: as root
# from a copy inside a directory only root may enter, at a path with a space
# in it; from there once more on two cores; and as a user who is not root,
# from a copy that user owns.  Runs as root (it creates that user and
# removes it again).
set -euo pipefail
cd "$(dirname "$0")/.."

user=network-ci
scratch=$(mktemp -d)
chmod 755 "$scratch"
created_user=0
cleanup() {
    rm -rf "$scratch"
    if [ "$created_user" -eq 1 ]; then userdel "$user" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A copy of the checkout without its builds.
copy_to() {
    mkdir -p "$1"
    tar --exclude=./build -cf - . | tar -xf - -C "$1"
}

# The first two processors this script may run on, for taskset.
two_cpus() {
    local list cpus=() part
    list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
    IFS=, read -ra parts <<<"$list"
    for part in "${parts[@]}"; do
        if [[ $part == *-* ]]; then
            cpus+=($(seq "${part%-*}" "${part#*-}"))
        else
            cpus+=("$part")
        fi
        [ ${#cpus[@]} -ge 2 ] && break
    done
    echo "${cpus[0]},${cpus[1]:-${cpus[0]}}"
}

locked="$scratch/locked"
mkdir -m 700 "$locked"
copy_to "$locked/check out"
echo "== as root, in a mode-700 directory, at a path with a space"
(cd "$locked/check out" && bash scripts/test)
echo "== on two cores ($(two_cpus))"
(cd "$locked/check out" && taskset -c "$(two_cpus)" bash scripts/test)

if ! id "$user" >/dev/null 2>&1; then
    useradd --no-create-home --shell /bin/bash "$user"
    created_user=1
fi
shared="$scratch/shared"
mkdir -m 755 "$shared"
copy_to "$shared/check out"
chown -R "$user:" "$shared/check out"
echo "== as the user $user"
(cd "$shared/check out" && runuser -u "$user" -- env HOME="$shared" bash scripts/test)
