# Debian packages from the install components (cmake/Install.cmake): `cpack -G DEB` in a build
# configured with CMAKE_INSTALL_PREFIX=/usr (`make package` does that). Dependencies on other
# packages come from the binaries through dpkg-shlibdeps, the client library's too (through its
# symbols file, so the programs ask for the lowest version that has what they call); only the
# development package names the library at the exact version built with it.
# CPack makes the packages; cmake/deb_finish.cmake then strips them as dh_strip does, splits the
# debug information into -dbgsym packages, adds Multi-Arch and builds every archive again,
# reproducibly.
set(SYNCTEST_WINDOW_FONT_PACKAGE "fonts-paratype" CACHE STRING
    "Debian package of the font the window asks for, a dependency of its package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ltr11-synch-test)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ltr11-synch-test developers")
set(CPACK_PACKAGE_CONTACT "ltr11-synch-test@users.noreply.invalid")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Stripped afterwards, with the debug information kept for the -dbgsym packages.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "The ltr11-synch-test developers <ltr11-synch-test@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE ltr11-synch-test)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# The time every packaged file and archive member carries: the last changelog entry's. Without
# dpkg-dev there is none, and cmake/deb_finish.cmake refuses to make packages.
set(source_date_epoch "")
find_program(DPKG_PARSECHANGELOG_EXECUTABLE dpkg-parsechangelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(DPKG_PARSECHANGELOG_EXECUTABLE)
    execute_process(COMMAND ${DPKG_PARSECHANGELOG_EXECUTABLE}
                            -l ${PROJECT_SOURCE_DIR}/packaging/changelog -S Timestamp
                    OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
# Read by cmake/deb_finish.cmake.
set(CPACK_SYNCTEST_SOURCE_DATE_EPOCH ${source_date_epoch})
set(CPACK_SYNCTEST_MULTIARCH_SAME libsynctest-crate${SYNCTEST_CRATE_SOVERSION} libsynctest-crate-dev)
set(CPACK_SYNCTEST_MULTIARCH_FOREIGN crate-emulator ltr11-synch-check)

# packaging/debian/PACKAGE.{postinst,prerm,postrm} into the package of COMPONENT: CPack names
# control files as it finds them, so they are copied to a folder of the package's own first.
function(synctest_maintainer_scripts component package)
    set(scripts)
    foreach(script IN ITEMS postinst prerm postrm)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${package}.${script}
            ${PROJECT_BINARY_DIR}/packaging/debian/${package}/${script} COPYONLY)
        list(APPEND scripts ${PROJECT_BINARY_DIR}/packaging/debian/${package}/${script})
    endforeach()
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${scripts} PARENT_SCOPE)
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_STRICT_PERMISSION ON PARENT_SCOPE)
endfunction()

set(CPACK_COMPONENTS_ALL runtime development emulator)
if(TARGET ltr11-synch-test)
    list(APPEND CPACK_COMPONENTS_ALL window)
endif()
if(TARGET ltr11-synch-check)
    list(APPEND CPACK_COMPONENTS_ALL check)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsynctest-crate${SYNCTEST_CRATE_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader cache through the ldconfig trigger. The symbols file comes from the library as built.
# dpkg-shlibdeps reads it from a package tree of its own beside the library (DEBIAN/symbols above
# the folder it finds the library in), made here for the programs' dependencies.
if(SYNCTEST_SHARED_CLIENT)
    set(shlibs_root ${PROJECT_BINARY_DIR}/packaging/shlibdeps/libsynctest-crate${SYNCTEST_CRATE_SOVERSION})
    set(symbols ${shlibs_root}/DEBIAN/symbols)
    set(shlibs ${PROJECT_BINARY_DIR}/packaging/shlibs)
    file(WRITE ${shlibs} "libsynctest-crate ${SYNCTEST_CRATE_SOVERSION} libsynctest-crate${SYNCTEST_CRATE_SOVERSION} (>= ${PROJECT_VERSION})\n")
    add_custom_command(OUTPUT ${symbols}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${shlibs_root}/${CMAKE_INSTALL_LIBDIR}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:synctest_crate>
                ${shlibs_root}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:synctest_crate>
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:synctest_crate>
                -DSONAME=$<TARGET_SONAME_FILE_NAME:synctest_crate>
                -DPACKAGE=libsynctest-crate${SYNCTEST_CRATE_SOVERSION}
                -DPACKAGE_DEV=libsynctest-crate-dev -DVERSION=${PROJECT_VERSION}
                -DOUTPUT=${symbols} -P ${PROJECT_SOURCE_DIR}/cmake/make_symbols.cmake
        DEPENDS synctest_crate ${PROJECT_SOURCE_DIR}/cmake/make_symbols.cmake
                ${PROJECT_SOURCE_DIR}/cmake/dynamic_symbols.cmake
        COMMENT "Debian symbols file of the client library"
        VERBATIM)
    add_custom_target(synctest_symbols ALL DEPENDS ${symbols})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${shlibs_root}/${CMAKE_INSTALL_LIBDIR})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
        ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
        ${shlibs}
        ${symbols})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"crate-system client library of ltr11-synch-test
A TCP client of an LTR crate server behind the C interfaces of its three client
libraries (crate server, LTR11 ADC module, LTR021 synchronisation unit), in one
shared library. It reads LTR_SERVER=HOST:PORT for its default server and writes
its error lines on standard error only with LTR_LOG=stderr.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libsynctest-crate-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"crate-system client library of ltr11-synch-test - development files
Headers (in /usr/include/synctest-crate/, apart from any other provider of the
same interface), the link library, the CMake package SyncTestCrate and the
pkg-config module synctest-crate.")

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME crate-emulator)
# The unit's maintainer scripts, as dh_installsystemd --no-enable writes them.
synctest_maintainer_scripts(EMULATOR crate-emulator)
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
"LTR crate-server emulator
Stands in for a crate server with its crates and modules: it lists the crates
of a scenario, reports their slots and streams LTR11 data words with time
marks at the configured rate. Ready scenarios are in
/usr/share/crate-emulator/scenarios/; the systemd unit crate-emulator.service
(disabled until enabled) serves the default scenario on 127.0.0.1:40711.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ltr11-synch-test)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS ${SYNCTEST_WINDOW_FONT_PACKAGE})
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
"LTR11 and LTR021 crate synchronisation test
A desktop window for lab engineers who run an LTR crate system. It lists the
crates and LTR11 modules, sets the crate's synchronisation type and runs
continuous acquisition on one LTR11, showing twice a second the channel values,
the current time marks and the number of data words between mark changes with
their minimum and maximum.")

set(CPACK_DEBIAN_CHECK_PACKAGE_NAME ltr11-synch-check)
# dh_installsystemd writes nothing for a template unit: these scripts act on its instances, in
# the same form.
synctest_maintainer_scripts(CHECK ltr11-synch-check)
set(CPACK_COMPONENT_CHECK_DESCRIPTION
"headless LTR11 crate synchronisation check
Runs the acquisition of the ltr11-synch-test window without a window and
reports whether the LTR11 modules receive the crate's sync marks steadily:
per-change lines, a summary with a verdict and exit status, JSON documents
and plots for scripts and lab records. As a service, the systemd template
unit ltr11-synch-check@.service watches the modules a file
/etc/ltr11-synch-check/NAME.conf names (no instance is enabled).")

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_prefix_check.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_finish.cmake)

include(CPack)
