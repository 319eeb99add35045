# Debian packages from the install components (cmake/Install.cmake): `cpack -G DEB` in a build
# configured with CMAKE_INSTALL_PREFIX=/usr (`make package` does that). Dependencies on other
# packages come from the binaries through dpkg-shlibdeps; the client library's own packages are
# named by component dependencies, at the exact version built with them.
set(SYNCTEST_WINDOW_FONT_PACKAGE "fonts-paratype" CACHE STRING
    "Debian package of the font the window asks for, a dependency of its package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ltr11-synch-test)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ltr11-synch-test developers")
set(CPACK_PACKAGE_CONTACT "ltr11-synch-test@users.noreply.invalid")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "The ltr11-synch-test developers <ltr11-synch-test@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE ltr11-synch-test)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/platform/ltr)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENTS_ALL runtime development emulator)
if(TARGET ltr11-synch-test)
    list(APPEND CPACK_COMPONENTS_ALL window)
endif()
if(TARGET ltr11-synch-check)
    list(APPEND CPACK_COMPONENTS_ALL check)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsynctest-crate${SYNCTEST_CRATE_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader cache through the ldconfig trigger (cmake/deb_finish.cmake drops the ldconfig calls
# CPack writes besides). The symbols file comes from the library as built.
if(SYNCTEST_SHARED_CLIENT)
    set(symbols ${PROJECT_BINARY_DIR}/packaging/symbols)
    add_custom_command(OUTPUT ${symbols}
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
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
        ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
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
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
"LTR crate-server emulator
Stands in for a crate server with its crates and modules: it lists the crates
of a scenario, reports their slots and streams LTR11 data words with time
marks at the configured rate. Ready scenarios are in
/usr/share/crate-emulator/scenarios/; the systemd unit crate-emulator.service
(disabled until enabled) serves the default scenario on 127.0.0.1:40711.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ltr11-synch-test)
set(CPACK_COMPONENT_WINDOW_DEPENDS runtime)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS ${SYNCTEST_WINDOW_FONT_PACKAGE})
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
"LTR11 and LTR021 crate synchronisation test
A desktop window for lab engineers who run an LTR crate system. It lists the
crates and LTR11 modules, sets the crate's synchronisation type and runs
continuous acquisition on one LTR11, showing twice a second the channel values,
the current time marks and the number of data words between mark changes with
their minimum and maximum.")

set(CPACK_DEBIAN_CHECK_PACKAGE_NAME ltr11-synch-check)
set(CPACK_COMPONENT_CHECK_DEPENDS runtime)
set(CPACK_COMPONENT_CHECK_DESCRIPTION
"headless LTR11 crate synchronisation check
Runs the acquisition of the ltr11-synch-test window without a window and
reports whether the LTR11 modules receive the crate's sync marks steadily:
per-change lines, a summary with a verdict and exit status, JSON documents
and plots for scripts and lab records.")

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_prefix_check.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_finish.cmake)

include(CPack)
