# Where the tool takes the crate interface from.
#
#   bundled   the headers of crate/ and the client library of platform/ltr/ (default)
#   external  another provider's headers and libraries, found in one of three ways, first match:
#             SYNCTEST_CRATE_PKG_MODULES   pkg-config modules (e.g. "synctest-crate")
#             SYNCTEST_CRATE_INCLUDE_DIR   a folder with ltrapi.h, ltr11api.h, ltr021api.h, plus
#                                          SYNCTEST_CRATE_LIBRARIES (paths or link names)
#             otherwise                    find_package(SyncTestCrate CONFIG), an installed copy
#                                          of this project's own library
#             SYNCTEST_CRATE_COMPAT_HEADER, if set, is included after the three headers.
#
# Two targets carry the choice: synctest_crate_headers (declarations only, for the tool's own
# libraries and the recording fake) and synctest_crate_client (declarations and libraries, for
# the programs). Targets that need this project's own settings calls link the in-tree library
# directly, and the tool's libraries built on the bundled interface (<target>_intree): in an
# external build acquisition/ and ui/ define their libraries once more on it, so no object mixes
# one provider's records with another's; in a bundled build those names are the same libraries.
set(SYNCTEST_CRATE_INTERFACE bundled CACHE STRING
    "Crate interface the tool builds against: bundled or external")
set_property(CACHE SYNCTEST_CRATE_INTERFACE PROPERTY STRINGS bundled external)
set(SYNCTEST_CRATE_PKG_MODULES "" CACHE STRING
    "external: pkg-config modules of the crate interface")
set(SYNCTEST_CRATE_INCLUDE_DIR "" CACHE PATH
    "external: folder holding ltrapi.h, ltr11api.h and ltr021api.h")
set(SYNCTEST_CRATE_LIBRARIES "" CACHE STRING
    "external: libraries of the crate interface (with SYNCTEST_CRATE_INCLUDE_DIR)")
set(SYNCTEST_CRATE_COMPAT_HEADER "" CACHE FILEPATH
    "external: header bridging a provider's type names, included after the interface headers")

add_library(synctest_crate_headers INTERFACE)
add_library(synctest_crate_client INTERFACE)
target_link_libraries(synctest_crate_client INTERFACE synctest_crate_headers)

if(SYNCTEST_CRATE_INTERFACE STREQUAL "bundled")
    target_link_libraries(synctest_crate_headers INTERFACE crate_headers)
    target_link_libraries(synctest_crate_client INTERFACE synctest_crate)
elseif(SYNCTEST_CRATE_INTERFACE STREQUAL "external")
    if(SYNCTEST_CRATE_PKG_MODULES)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(SYNCTEST_CRATE_PKG REQUIRED IMPORTED_TARGET ${SYNCTEST_CRATE_PKG_MODULES})
        # The declarations alone: include folders and flags, no libraries.
        target_include_directories(synctest_crate_headers SYSTEM INTERFACE
            ${SYNCTEST_CRATE_PKG_INCLUDE_DIRS})
        target_compile_options(synctest_crate_headers INTERFACE ${SYNCTEST_CRATE_PKG_CFLAGS_OTHER})
        target_link_libraries(synctest_crate_client INTERFACE PkgConfig::SYNCTEST_CRATE_PKG)
        set(crate_source "pkg-config ${SYNCTEST_CRATE_PKG_MODULES}")
    elseif(SYNCTEST_CRATE_INCLUDE_DIR)
        if(NOT EXISTS ${SYNCTEST_CRATE_INCLUDE_DIR}/ltrapi.h)
            message(FATAL_ERROR "SYNCTEST_CRATE_INCLUDE_DIR=${SYNCTEST_CRATE_INCLUDE_DIR} holds no ltrapi.h")
        endif()
        if(NOT SYNCTEST_CRATE_LIBRARIES)
            message(FATAL_ERROR "SYNCTEST_CRATE_INCLUDE_DIR needs SYNCTEST_CRATE_LIBRARIES")
        endif()
        target_include_directories(synctest_crate_headers SYSTEM INTERFACE
            ${SYNCTEST_CRATE_INCLUDE_DIR})
        target_link_libraries(synctest_crate_client INTERFACE ${SYNCTEST_CRATE_LIBRARIES})
        set(crate_source "${SYNCTEST_CRATE_INCLUDE_DIR} and ${SYNCTEST_CRATE_LIBRARIES}")
    else()
        find_package(SyncTestCrate CONFIG REQUIRED)
        target_include_directories(synctest_crate_headers SYSTEM INTERFACE
            $<TARGET_PROPERTY:SyncTestCrate::client,INTERFACE_INCLUDE_DIRECTORIES>)
        target_link_libraries(synctest_crate_client INTERFACE SyncTestCrate::client)
        set(crate_source "SyncTestCrate ${SyncTestCrate_VERSION} in ${SyncTestCrate_DIR}")
    endif()
    if(SYNCTEST_CRATE_COMPAT_HEADER)
        if(NOT EXISTS ${SYNCTEST_CRATE_COMPAT_HEADER})
            message(FATAL_ERROR "SYNCTEST_CRATE_COMPAT_HEADER=${SYNCTEST_CRATE_COMPAT_HEADER} does not exist")
        endif()
        target_compile_definitions(synctest_crate_headers INTERFACE
            "SYNCTEST_CRATE_COMPAT_HEADER=\"${SYNCTEST_CRATE_COMPAT_HEADER}\"")
    endif()
    message(STATUS "Crate interface: external, from ${crate_source}")
else()
    message(FATAL_ERROR "SYNCTEST_CRATE_INTERFACE must be bundled or external, not ${SYNCTEST_CRATE_INTERFACE}")
endif()
