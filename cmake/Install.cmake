# What `cmake --install` puts where. Components, one per Debian package (debian/*.install lists
# the same files; scripts/deb-check compares them):
#   runtime      the client library libsynctest-crate.so.0
#   development  its headers (include/synctest-crate/), the link name, the CMake package
#                SyncTestCrate, the pkg-config module synctest-crate and the example program
#                examples/list-crates (in share/doc/libsynctest-crate-dev/examples)
#   window       ltr11-synch-test with its desktop entry, icons, metainfo and manual page
#   emulator     crate-emulator with the ready scenarios, the systemd unit and manual page
#   check        ltr11-synch-check with its systemd template unit, the empty folder of the units'
#                configuration files, an example of one, its README, manual page and Prometheus
#                alert rules, when the program is part of the build
# The copyright file and the changelog come with the packages (debian/).
include(${CMAKE_CURRENT_LIST_DIR}/InstallCrateDevelopment.cmake)

set(SYNCTEST_SCENARIO_DIR ${CMAKE_INSTALL_DATADIR}/crate-emulator/scenarios)
set(SYNCTEST_CRATE_INCLUDE_SUBDIR ${CMAKE_INSTALL_INCLUDEDIR}/synctest-crate)
set(SYNCTEST_CRATE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SyncTestCrate)

# Debian keeps units in /lib/systemd/system; other prefixes get them under their own lib/.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(unit_dir_default /lib/systemd/system)
else()
    set(unit_dir_default lib/systemd/system)
endif()
set(SYNCTEST_SYSTEMD_UNIT_DIR ${unit_dir_default} CACHE STRING
    "Where the systemd units go (relative: below the install prefix)")
# The units name programs, scenarios and configuration files by their installed paths.
set(SYNCTEST_UNIT_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(SYNCTEST_UNIT_SCENARIODIR ${CMAKE_INSTALL_PREFIX}/${SYNCTEST_SCENARIO_DIR})
set(SYNCTEST_UNIT_CONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ltr11-synch-check)
function(synctest_install_unit name component)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/${name}.in
        ${PROJECT_BINARY_DIR}/packaging/${name} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${name}
        DESTINATION ${SYNCTEST_SYSTEMD_UNIT_DIR} COMPONENT ${component})
endfunction()

# Programs installed outside the system prefix find the client library next to them.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND NOT DEFINED CMAKE_INSTALL_RPATH)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_property(TARGET synctest_crate PROPERTY INSTALL_RPATH "")
    foreach(program IN ITEMS ltr11-synch-test crate-emulator ltr11-synch-check)
        if(TARGET ${program})
            set_property(TARGET ${program} PROPERTY INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
        endif()
    endforeach()
endif()

# Manual pages, compressed: help2man from --help and --version where the program answers both,
# with the sections of packaging/man/<name>.h2m (its @...@ folders those of this install), else
# the page written in packaging/man/.
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_target(manpages ALL)
function(synctest_manpage name component)
    cmake_parse_arguments(PAGE "" "PROGRAM;SUMMARY" "" ${ARGN})
    set(out ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
    set(written ${PROJECT_SOURCE_DIR}/packaging/man/${name}.1)
    set(program_args)
    set(depends ${PROJECT_SOURCE_DIR}/cmake/make_manpage.cmake)
    if(EXISTS ${written})
        list(APPEND depends ${written})
    endif()
    if(PAGE_PROGRAM AND HELP2MAN_EXECUTABLE)
        set(program_args -DPROGRAM=$<TARGET_FILE:${PAGE_PROGRAM}> -DHELP2MAN=${HELP2MAN_EXECUTABLE})
        list(APPEND depends ${PAGE_PROGRAM})
        set(include ${PROJECT_SOURCE_DIR}/packaging/man/${name}.h2m)
        if(EXISTS ${include})
            set(SCENARIO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/crate-emulator/scenarios)
            if(IS_ABSOLUTE ${SYNCTEST_SYSTEMD_UNIT_DIR})
                set(UNIT_DIR ${SYNCTEST_SYSTEMD_UNIT_DIR})
            else()
                set(UNIT_DIR ${CMAKE_INSTALL_PREFIX}/${SYNCTEST_SYSTEMD_UNIT_DIR})
            endif()
            set(SYSCONF_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR})
            set(DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR})
            set(DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc)
            configure_file(${include} ${PROJECT_BINARY_DIR}/man/${name}.h2m @ONLY)
            list(APPEND program_args -DINCLUDE=${PROJECT_BINARY_DIR}/man/${name}.h2m)
            list(APPEND depends ${PROJECT_BINARY_DIR}/man/${name}.h2m)
        endif()
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} ${program_args} -DSUMMARY=${PAGE_SUMMARY} -DWRITTEN=${written}
                -DGZIP=${GZIP_EXECUTABLE} -DOUTPUT=${out}
                -P ${PROJECT_SOURCE_DIR}/cmake/make_manpage.cmake
        DEPENDS ${depends}
        COMMENT "Manual page ${name}(1)"
        VERBATIM)
    add_custom_target(manpage_${name} DEPENDS ${out})
    add_dependencies(manpages manpage_${name})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# --- runtime and development: the client library ---
install(TARGETS synctest_crate EXPORT SyncTestCrateTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
            NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${SYNCTEST_CRATE_INCLUDE_SUBDIR})
synctest_install_crate_development(INCLUDE_DIR ${SYNCTEST_CRATE_INCLUDE_SUBDIR}
    CMAKE_DIR ${SYNCTEST_CRATE_CMAKE_DIR} LIB_DIR ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# A small program against the installed library, with its CMake project, as documentation.
install(FILES ${PROJECT_SOURCE_DIR}/examples/list-crates/list_crates.c
              ${PROJECT_SOURCE_DIR}/examples/list-crates/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/list-crates/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsynctest-crate-dev/examples/list-crates
        COMPONENT development)

# --- emulator ---
install(TARGETS crate-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT emulator)
file(GLOB scenarios ${PROJECT_SOURCE_DIR}/emulator/scenarios/*.json)
install(FILES ${scenarios} DESTINATION ${SYNCTEST_SCENARIO_DIR} COMPONENT emulator)
synctest_install_unit(crate-emulator.service emulator)
synctest_manpage(crate-emulator emulator PROGRAM crate-emulator
                 SUMMARY "serve emulated LTR crates to crate-system clients")

# --- window ---
# The icon is drawn once, as SVG; the PNG sizes of the icon theme (SYNCTEST_ICON_SIZES) are
# rendered from it.
if(TARGET ltr11-synch-test)
    find_package(Qt6 REQUIRED COMPONENTS Svg Gui)
    add_executable(render-icon ${PROJECT_SOURCE_DIR}/packaging/icons/render.cpp)
    target_link_libraries(render-icon PRIVATE Qt6::Svg Qt6::Gui)
    synctest_warnings(render-icon)
    set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/ltr11-synch-test.svg)
    set(pngs)
    foreach(size IN LISTS SYNCTEST_ICON_SIZES)
        set(png ${PROJECT_BINARY_DIR}/icons/${size}/ltr11-synch-test.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                    $<TARGET_FILE:render-icon> ${svg} ${size} ${png}
            DEPENDS render-icon ${svg}
            COMMENT "Icon ${size}x${size}"
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    add_custom_target(icons ALL DEPENDS ${pngs})
endif()
if(TARGET ltr11-synch-test)
    install(TARGETS ltr11-synch-test RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT window)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/ltr11-synch-test.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/ltr11-synch-test.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/ltr11-synch-test.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
    if(TARGET render-icon)
        foreach(size IN LISTS SYNCTEST_ICON_SIZES)
            install(FILES ${PROJECT_BINARY_DIR}/icons/${size}/ltr11-synch-test.png
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                    COMPONENT window)
        endforeach()
    endif()
    # The window takes no command line: its page is written.
    synctest_manpage(ltr11-synch-test window)
endif()

# --- check ---
if(TARGET ltr11-synch-check)
    install(TARGETS ltr11-synch-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT check)
    # The watch as a service, one instance per configuration file in an empty folder of its own;
    # none is enabled. The annotated example lies with the documentation, under a name no
    # instance reads.
    synctest_install_unit(ltr11-synch-check@.service check)
    install(DIRECTORY DESTINATION ${SYNCTEST_UNIT_CONFDIR} COMPONENT check)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/ltr11-synch-check.conf.example
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ltr11-synch-check/examples COMPONENT check)
    install(FILES ${PROJECT_SOURCE_DIR}/check/README.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ltr11-synch-check COMPONENT check)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/README.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ltr11-synch-check RENAME README.prometheus.md
            COMPONENT check)
    synctest_manpage(ltr11-synch-check check PROGRAM ltr11-synch-check
                     SUMMARY "check the sync marks of LTR11 modules without a window")
    # The watch's alert rules, ready to be named in prometheus.yml, and an example scrape job
    # (what the rules expect of it: README.prometheus.md above).
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/ltr11-synch-check.rules.yml
                  ${PROJECT_SOURCE_DIR}/packaging/prometheus/prometheus-scrape.example.yml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/ltr11-synch-check/prometheus COMPONENT check)
endif()

# One version: the project's (above), which the newest entry of debian/changelog carries as its
# upstream part. A package build names the version it makes (debian/rules), and the suite checks
# the changelog.
if(DEFINED SYNCTEST_PACKAGE_VERSION AND NOT SYNCTEST_PACKAGE_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog's newest entry is version ${SYNCTEST_PACKAGE_VERSION}, "
                        "the project's (CMakeLists.txt) ${PROJECT_VERSION}: make them agree")
endif()
if(SYNCTEST_BUILD_TESTS)
    add_test(NAME packaging.ChangelogCarriesTheProjectVersion
             COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/debian/changelog
                     -DVERSION=${PROJECT_VERSION}
                     -P ${PROJECT_SOURCE_DIR}/cmake/deb_version_check.cmake)
endif()
