# Writes CHANGELOG.md in the format of a Debian changelog, the one the
# package installs as /usr/share/doc/network/changelog.gz.  Run as a script:
#
#   cmake -DSOURCE=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=network
#         "-DMAINTAINER=name <address>" -P debian-changelog.cmake
#
# Every "## [VERSION] - DATE" section becomes one entry, newest first as in
# CHANGELOG.md, and every "- item" under a "### Kind" heading one "* Kind:
# item" line of it, wrapped to fit lintian's 80 columns.  DATE is a day
# (YYYY-MM-DD, taken at 00:00 UTC) or "Unreleased": then the time of the
# build, or SOURCE_DATE_EPOCH when that is set.

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE OUTPUT PACKAGE MAINTAINER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "debian-changelog.cmake: -D${var}=... is missing")
    endif()
endforeach()

# The widest changelog line lintian takes without a warning.
set(WIDTH 80)
set(FIRST_INDENT "  * ")
set(NEXT_INDENT "    ")
set(DATE_FORMAT "%a, %d %b %Y %H:%M:%S +0000")
set(SECONDS_PER_DAY 86400)

# CMake splits lists at ";" and groups them at brackets: words carry these
# characters as stand-ins while they are in a list.
string(ASCII 1 SEMICOLON_MARK)
string(ASCII 2 OPEN_MARK)
string(ASCII 3 CLOSE_MARK)

function(hide_list_chars text out)
    string(REPLACE ";" "${SEMICOLON_MARK}" text "${text}")
    string(REPLACE "[" "${OPEN_MARK}" text "${text}")
    string(REPLACE "]" "${CLOSE_MARK}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(restore_list_chars text out)
    string(REPLACE "${SEMICOLON_MARK}" ";" text "${text}")
    string(REPLACE "${OPEN_MARK}" "[" text "${text}")
    string(REPLACE "${CLOSE_MARK}" "]" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Days from 1970-01-01 to the day Y-M-D of the Gregorian calendar, for the
# years from 1970 on.
function(days_since_epoch y m d out)
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR shifted "${m} + 9")
    else()
        math(EXPR shifted "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR year_of_era "${y} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${d} - 1")
    math(EXPR day_of_era
        "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    set(${out} ${days} PARENT_SCOPE)
endfunction()

# The date of an entry line from the date of a CHANGELOG.md section.
function(entry_date text out)
    if(text STREQUAL "Unreleased")
        string(TIMESTAMP date "${DATE_FORMAT}" UTC)
    elseif(text MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        # leading zeros would make math(EXPR) read the numbers as octal
        math(EXPR month "1${CMAKE_MATCH_2} - 100")
        math(EXPR day "1${CMAKE_MATCH_3} - 100")
        days_since_epoch(${CMAKE_MATCH_1} ${month} ${day} days)
        math(EXPR epoch "${days} * ${SECONDS_PER_DAY}")
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
        set(ENV{SOURCE_DATE_EPOCH} ${epoch})
        string(TIMESTAMP date "${DATE_FORMAT}" UTC)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        message(FATAL_ERROR "debian-changelog.cmake: '${text}' is neither a day "
                            "(YYYY-MM-DD) nor Unreleased")
    endif()
    set(${out} "${date}" PARENT_SCOPE)
endfunction()

# One item as changelog lines: "  * " first, then indented, at most WIDTH
# columns where the words allow it.  Code spans lose their backquotes.
function(item_lines text out)
    string(REPLACE "`" "" text "${text}")
    hide_list_chars("${text}" text)
    string(REGEX REPLACE " +" ";" words "${text}")
    set(lines "")
    set(line "${FIRST_INDENT}")
    set(fresh TRUE)
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(fresh)
            string(APPEND line "${word}")
            set(fresh FALSE)
        elseif(length GREATER WIDTH)
            string(APPEND lines "${line}\n")
            set(line "${NEXT_INDENT}${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    string(APPEND lines "${line}\n")
    restore_list_chars("${lines}" lines)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" markdown)
string(APPEND markdown "\n")

set(changelog "")
set(version "")   # the entry being written, empty before the first
set(kind "")      # the "### Kind" the items belong to
set(item "")      # the item being gathered, empty between items
set(entry_end "") # the trailer line of the entry being written

# Appends the gathered item, if any, to the changelog.
macro(flush_item)
    if(NOT item STREQUAL "")
        if(kind STREQUAL "")
            item_lines("${item}" lines)
        else()
            item_lines("${kind}: ${item}" lines)
        endif()
        string(APPEND changelog "${lines}")
        set(item "")
    endif()
endmacro()

macro(close_entry)
    flush_item()
    if(NOT version STREQUAL "")
        string(APPEND changelog "\n${entry_end}")
    endif()
endmacro()

string(LENGTH "${markdown}" left)
while(left GREATER 0)
    string(FIND "${markdown}" "\n" end)
    string(SUBSTRING "${markdown}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${markdown}" ${next} -1 markdown)
    string(LENGTH "${markdown}" left)

    if(line MATCHES "^## \\[([^]]+)\\] - (.+)$")
        close_entry()
        if(NOT version STREQUAL "")
            string(APPEND changelog "\n")
        endif()
        set(version "${CMAKE_MATCH_1}")
        entry_date("${CMAKE_MATCH_2}" date)
        string(APPEND changelog "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        set(entry_end " -- ${MAINTAINER}  ${date}\n")
        set(kind "")
    elseif(version STREQUAL "")
        # the title and the words before the first version
    elseif(line MATCHES "^### (.+)$")
        flush_item()
        set(kind "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^- (.+)$")
        flush_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +(.+)$" AND NOT item STREQUAL "")
        string(APPEND item " ${CMAKE_MATCH_1}")
    else()
        flush_item()
    endif()
endwhile()
close_entry()

if(version STREQUAL "")
    message(FATAL_ERROR "debian-changelog.cmake: no '## [VERSION] - DATE' section in ${SOURCE}")
endif()
file(WRITE "${OUTPUT}" "${changelog}")
