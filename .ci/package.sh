#!/usr/bin/env bash
# Packaging check: a release build in build/package, its install into a
# temporary prefix, the man page, the Debian package and lintian's verdict
# on it (any error or warning fails), and a run of the installed program on
# the example.  Installs and removes the package `network`, so it runs as
# root (as in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    fail "needs root (dpkg -i and dpkg -r)"
fi

# tools: the build, dpkg-shlibdeps and file (for the package's dependencies),
# man and groff (for the man page), lintian
need=()
for pkg in g++ cmake make dpkg-dev file man-db groff-base lintian; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

tmp=$(mktemp -d)
installed_here=0
cleanup() {
    if [ "$installed_here" = 1 ] && dpkg -s network >/dev/null 2>&1; then
        dpkg -r network >/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

echo "== man pages"
for page in doc/*.1; do
    warnings=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    # as a reader sees it, at two widths, with man's own warnings on
    for width in 80 132; do
        MANWIDTH=$width man --warnings -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err" \
            || fail "man -l $page failed: $(cat "$tmp/man.err")"
        [ ! -s "$tmp/man.err" ] || fail "man -l $page warns at width $width: $(cat "$tmp/man.err")"
    done
done
MANWIDTH=80 man -l doc/network.1 >"$tmp/man.txt"
grep -q 'Runtime error' "$tmp/man.txt" || fail "the rendered man page lacks its exit statuses"

echo "== release build in $build"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNETWORK_TESTS=OFF
cmake --build "$build" -j "$jobs"

echo "== install into a temporary prefix"
cmake --install "$build" --prefix "$tmp/prefix" --strip
for file in bin/network bin/network-check; do
    [ -x "$tmp/prefix/$file" ] || fail "cmake --install gave no $file"
done
for file in share/man/man1/network.1.gz share/man/man1/network-check.1.gz \
    share/doc/network/copyright share/doc/network/changelog.gz share/doc/network/README.md; do
    [ -f "$tmp/prefix/$file" ] || fail "cmake --install gave no $file"
done
for page in "$tmp"/prefix/share/man/man1/*.1.gz; do
    MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$tmp/man.err" \
        || fail "man -l $page failed: $(cat "$tmp/man.err")"
    [ ! -s "$tmp/man.err" ] || fail "man -l $page warns: $(cat "$tmp/man.err")"
done
# the changelog's newest entry is the version being built
version=$(sed -n 's/^project(network VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# sed reads to the end: head would leave zcat writing into a closed pipe
newest=$(zcat "$tmp/prefix/share/doc/network/changelog.gz" | sed -n 1p)
[ "$newest" = "network ($version) unstable; urgency=medium" ] \
    || fail "the changelog's newest entry is '$newest', not version $version: add a section [$version] to CHANGELOG.md"

echo "== Debian package"
rm -f "$build"/network_*.deb
(cd "$build" && cpack -G DEB) 2>&1 | tee "$tmp/cpack.log"
! grep -q 'CMake Warning' "$tmp/cpack.log" || fail "cpack warns (see above)"
debs=("$build"/network_*.deb)
[ -f "${debs[0]}" ] || fail "cpack -G DEB made no network_*.deb"
deb=${debs[0]}
dpkg-deb --info "$deb"
# the listing goes to a file: grep -q on a pipe would end the pipe early
dpkg-deb --contents "$deb" >"$tmp/contents.txt"
cat "$tmp/contents.txt"
grep -q '\./usr/bin/network$' "$tmp/contents.txt" || fail "$deb has no usr/bin/network"
grep -q '\./usr/share/man/man1/network\.1\.gz$' "$tmp/contents.txt" || fail "$deb has no man page"

echo "== lintian"
# errors and warnings fail; the informational tags are shown too
lintian --display-info --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in $deb"

if dpkg -s network >/dev/null 2>&1; then
    echo "a package network is installed already (an earlier run's): removing it"
    dpkg -r network
fi
dpkg -i "$deb"
installed_here=1
[ -x /usr/bin/network ] || fail "dpkg -i gave no /usr/bin/network"

echo "== the installed program on the example"
mkdir "$tmp/run"
cp examples/network.inp "$tmp/run/"
(cd "$tmp/run" && /usr/bin/network) || fail "network ended with status $?"
printf '6.250000 3\r\n1 2 3 ' >"$tmp/expected.out"
cmp "$tmp/run/network.out" "$tmp/expected.out" \
    || fail "network.out differs from the expected result: $(od -c "$tmp/run/network.out")"

echo "== the installed man page"
if man -w network >/dev/null 2>&1; then
    echo "man -w network: $(man -w network)"
elif [ -f /usr/share/man/man1/network.1.gz ]; then
    echo "man page installed at /usr/share/man/man1/network.1.gz"
elif grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "dpkg excludes /usr/share/man on this machine; the man page is in the package (checked above)"
else
    fail "the installed package gave no man page"
fi

echo "== remove the package"
dpkg -r network
installed_here=0
[ ! -e /usr/bin/network ] || fail "/usr/bin/network is still there after dpkg -r"
status=$(dpkg-query -W -f '${db:Status-Abbrev}' network 2>/dev/null || true)
case "$status" in
    i*) fail "dpkg still lists network as installed ($status)" ;;
esac

echo "package.sh: all packaging checks passed"
