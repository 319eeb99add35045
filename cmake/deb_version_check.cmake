# cmake -DCHANGELOG=debian/changelog -DVERSION=X.Y.Z -P deb_version_check.cmake
# Fails unless the changelog's newest entry is VERSION with a Debian revision (VERSION-N).
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
    message(FATAL_ERROR "${CHANGELOG}: no entry on its first line: ${first}")
endif()
set(entry ${CMAKE_MATCH_1})
if(NOT entry MATCHES "^(.+)-([0-9][0-9a-z.+~]*)$")
    message(FATAL_ERROR "${CHANGELOG}: ${entry} has no Debian revision (the source format is "
                        "3.0 (quilt): UPSTREAM-REVISION)")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: the newest entry is ${entry}, for upstream version "
                        "${CMAKE_MATCH_1}; the project's version is ${VERSION}")
endif()
message(STATUS "${CHANGELOG}: ${entry} carries the project version ${VERSION}")
