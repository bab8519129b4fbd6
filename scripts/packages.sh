# shellcheck shell=bash
# Sourced by the scripts beside it: install_missing PACKAGE...
#
# Installs those of the named Debian packages that are not installed yet,
# with one `apt-get update` first, and nothing at all when none is missing.
# As a user other than root it goes through sudo; where there is no sudo it
# prints the line to run as root and stops the calling script with status 1.

# Whether a Debian package is installed (not merely known to dpkg, as one
# removed with its configuration kept is).
package_installed() {
    dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'
}

install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        package_installed "$pkg" || missing+=("$pkg")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "${0##*/}: missing Debian packages: ${missing[*]}" >&2
            echo "${0##*/}: not root and no sudo here; as root, run:" >&2
            echo "apt-get update && apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    echo "${0##*/}: installing ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}
