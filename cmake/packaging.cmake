# What `cmake --install` puts beside the programs, and the Debian package of
# it all: `cpack -G DEB` in a release build.  The package holds what
# `cmake --install` installs (bin/network and bin/network-check, their man
# pages, README, the copyright file and the changelog), under /usr.
#
# The documents are laid out as Debian wants them, for a user prefix too:
# man pages and the changelog compressed with gzip -9n (the best compression,
# no name or time stamp in the header, so the same sources give the same
# bytes), the licence as share/doc/network/copyright in the machine-readable
# format, the changelog as share/doc/network/changelog.gz in the format of a
# Debian changelog, made from CHANGELOG.md at build time.

find_program(NETWORK_GZIP gzip REQUIRED)
set(NETWORK_DOC_DIR "${PROJECT_BINARY_DIR}/doc")
file(MAKE_DIRECTORY "${NETWORK_DOC_DIR}")
set(NETWORK_MAINTAINER "the network developers <maintainers@network.invalid>")

# A man page of doc/, compressed into the build tree; its .gz path goes to
# the list named by `out`.
function(network_gzip_man page out)
    set(plain "${NETWORK_DOC_DIR}/${page}")
    add_custom_command(OUTPUT "${plain}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/doc/${page}" "${plain}"
        COMMAND ${NETWORK_GZIP} -9nf "${plain}"
        DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}"
        COMMENT "Compressing the man page ${page}"
        VERBATIM)
    set(${out} ${${out}} "${plain}.gz" PARENT_SCOPE)
endfunction()

set(NETWORK_MAN_PAGES "")
network_gzip_man(network.1 NETWORK_MAN_PAGES)
network_gzip_man(network-check.1 NETWORK_MAN_PAGES)

set(NETWORK_CHANGELOG "${NETWORK_DOC_DIR}/changelog")
add_custom_command(OUTPUT "${NETWORK_CHANGELOG}.gz"
    COMMAND ${CMAKE_COMMAND} "-DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "-DOUTPUT=${NETWORK_CHANGELOG}" -DPACKAGE=network
            "-DMAINTAINER=${NETWORK_MAINTAINER}"
            -P "${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake"
    COMMAND ${NETWORK_GZIP} -9nf "${NETWORK_CHANGELOG}"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake"
    COMMENT "Writing the Debian changelog from CHANGELOG.md"
    VERBATIM)

add_custom_target(network_docs ALL DEPENDS ${NETWORK_MAN_PAGES} "${NETWORK_CHANGELOG}.gz")

# The copyright file: LICENSE in the machine-readable format, its
# "Copyright (c) ..." line as the Copyright field and the text after it as
# the licence text (Expat is that format's name of the MIT licence).
function(network_copyright_file out)
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
    if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.+)$")
        message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" text)
    # each line indented by one blank, an empty line written as " ."
    string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: network
Upstream-Contact: ${NETWORK_MAINTAINER}

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
endfunction()

network_copyright_file("${NETWORK_DOC_DIR}/copyright")

install(FILES ${NETWORK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md "${NETWORK_DOC_DIR}/copyright" "${NETWORK_CHANGELOG}.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (`cmake --install --strip`, and cpack) also drops the
# .comment and .note sections that strip leaves in the programs, as Debian's
# own packages do.
install(CODE "set(network_strip \"${CMAKE_STRIP}\")
set(network_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
if(CMAKE_INSTALL_DO_STRIP)
    foreach(program network network-check)
        execute_process(
            COMMAND "${network_strip}" --remove-section=.comment --remove-section=.note
                    "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${network_bindir}/${program}"
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
]])

set(CPACK_PACKAGE_NAME "network")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the network developers")
set(CPACK_PACKAGE_CONTACT "${NETWORK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search a directed network for a route of high value")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The DEB generator installs under /usr by itself; a CPACK_PACKAGING_INSTALL_PREFIX
# would put the files of the source package under usr/ too.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
# the values below reach CPack's configuration files as they are written
# here, backslashes and all
set(CPACK_VERBATIM_VARIABLES ON)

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
# build trees and the repository (a directory .git, or the file .git of a
# work tree).
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build/" "/build-[^/]*/")

include(CPack)
