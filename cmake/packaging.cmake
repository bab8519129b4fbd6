# Debian package of the installed program: `cpack -G DEB` in a release build.
# The package holds what `cmake --install` installs (bin/network and
# bin/network-check, their man pages, the licence, README and changelog),
# under /usr.

set(CPACK_PACKAGE_NAME "network")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the network developers")
set(CPACK_PACKAGE_CONTACT "the network developers <maintainers@network.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search a directed network for a route of high value")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The long description; the summary above is its first line in the package.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "network reads a directed network from network.inp in the
current directory: nodes, edges with a capacity and a real coefficient, a
start node and an end node.  It searches a route from the start to the end
by a depth-first label-correcting search and writes the route's value (its
bottleneck times the product of its coefficients) and its nodes to
network.out.  A failed check ends the run with a one-line run-time error
message and the error number as exit status.
.
network-check tells in plain words what network will make of an input
file: how each line is read, which number is taken as 0 and where a run
would stop.")

find_program(NETWORK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NETWORK_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# `cpack --config CPackSourceConfig.cmake` packs the sources without the
# build trees and the repository.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/build-[^/]*/")

include(CPack)
