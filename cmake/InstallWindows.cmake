# What `cmake --install` puts where on Windows, and the installer made from it
# (`cmake --build build-windows --target windows-package`, or `make windows-package`): one folder
# per machine, Program Files\ltr11-synch-test\, with
#   bin\       the client DLL and the programs built for Windows (the window ltr11-synch-test.exe,
#              the emulator, the check), runtimes linked in statically
#   include\   the client library's headers (include\synctest-crate\)
#   lib\       the MinGW import library, one for MSVC's linker, the CMake package, the .pc
#   share\     the emulator's ready scenarios (share\scenarios\), when the emulator is built
#   doc\       README.txt for Windows users (packaging/windows/README.txt) and each console
#              program's --help, written by the Windows program itself under Wine
#   LICENSE.txt, and LICENSE-*.txt of the libraries linked into the programs (the C and C++
#              runtimes, asio, nlohmann-json, CLI11), from their Debian packages' copyright files
# bin\ is not put on PATH: the README says how to run the programs. The window has a Start-menu
# shortcut with its icon (packaging/windows/product.wxs). Every program and library carries a
# version resource of the project version, which the installer's File table repeats.
include(${CMAKE_CURRENT_LIST_DIR}/InstallCrateDevelopment.cmake)

set(SYNCTEST_CRATE_INCLUDE_SUBDIR include/synctest-crate)
set(SYNCTEST_CRATE_CMAKE_DIR lib/cmake/SyncTestCrate)

install(TARGETS synctest_crate EXPORT SyncTestCrateTargets
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib
    INCLUDES DESTINATION ${SYNCTEST_CRATE_INCLUDE_SUBDIR})
if(TARGET synctest_crate_msvc_lib)
    install(FILES $<TARGET_PROPERTY:synctest_crate_msvc_lib,SYNCTEST_FILE> DESTINATION lib)
endif()
synctest_install_crate_development(INCLUDE_DIR ${SYNCTEST_CRATE_INCLUDE_SUBDIR}
    CMAKE_DIR ${SYNCTEST_CRATE_CMAKE_DIR} LIB_DIR lib)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# The licences of what is linked in statically, as Debian's packages of them state them; the
# GCC runtime's exception is one to the GPL, whose text comes along.
foreach(entry IN ITEMS "gcc-runtime=gcc-mingw-w64-base" "mingw-w64=mingw-w64-common"
                       "asio=libasio-dev" "nlohmann-json=nlohmann-json3-dev" "CLI11=libcli11-dev")
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 package)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "${copyright} is missing: run scripts/install-deps")
    endif()
    install(FILES ${copyright} DESTINATION . RENAME LICENSE-${name}.txt)
endforeach()
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION . RENAME LICENSE-GPL-3.txt)

# The version resource of the programs and the library that have none of their own (the window
# has its own, cmake/WindowsResources.cmake).
set(SYNCTEST_FILE_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
function(synctest_version_resource target file_name description)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(SYNCTEST_FILE_TYPE VFT_DLL)
    elseif(type STREQUAL "EXECUTABLE")
        set(SYNCTEST_FILE_TYPE VFT_APP)
    else()
        return()
    endif()
    set(SYNCTEST_FILE_NAME ${file_name})
    set(SYNCTEST_FILE_INTERNAL ${target})
    set(SYNCTEST_FILE_DESCRIPTION ${description})
    set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
synctest_version_resource(synctest_crate libsynctest-crate-${SYNCTEST_CRATE_SOVERSION}.dll
                          "LTR crate-system client library")
synctest_version_resource(crate-emulator crate-emulator.exe "LTR crate-server emulator")
synctest_version_resource(ltr11-synch-check ltr11-synch-check.exe
                          "Headless LTR11 crate synchronisation check")

if(TARGET crate-emulator)
    install(TARGETS crate-emulator RUNTIME DESTINATION bin)
    file(GLOB scenarios ${PROJECT_SOURCE_DIR}/emulator/scenarios/*.json)
    install(FILES ${scenarios} DESTINATION share/scenarios)
endif()
if(TARGET ltr11-synch-check)
    install(TARGETS ltr11-synch-check RUNTIME DESTINATION bin)
endif()

# doc\: the README for Windows users, and the console programs' help as the Windows programs
# print it (run under Wine at build time).
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_BINARY_DIR}/doc/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/doc/README.txt DESTINATION doc)
set(help_texts)
if(SYNCTEST_WINE64)
    foreach(program IN ITEMS crate-emulator ltr11-synch-check)
        if(TARGET ${program})
            set(text ${PROJECT_BINARY_DIR}/doc/${program}-help.txt)
            add_custom_command(OUTPUT ${text}
                COMMAND ${CMAKE_COMMAND} -DWINE64=${SYNCTEST_WINE64}
                        -DWINEPREFIX=${SYNCTEST_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:${program}>
                        -DOUTPUT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/windows_help_text.cmake
                DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/windows_help_text.cmake
                COMMENT "doc\\${program}-help.txt from ${program}.exe --help"
                VERBATIM)
            list(APPEND help_texts ${text})
            install(FILES ${text} DESTINATION doc)
        endif()
    endforeach()
    add_custom_target(windows_help_texts DEPENDS ${help_texts})
else()
    message(STATUS "Windows: no wine64 found; the installer's doc\\ gets no help texts")
endif()
set(program_ico "")
if(TARGET ltr11-synch-test)
    install(TARGETS ltr11-synch-test RUNTIME DESTINATION bin)
    # The icon the program carries (cmake/WindowsResources.cmake), for its shortcut.
    get_property(program_ico GLOBAL PROPERTY SYNCTEST_PROGRAM_ICO)
endif()

# The installer: what `cmake --install` gives, staged, listed by wixl-heat and built by wixl.
# (SYNCTEST_WIXL, SYNCTEST_WIXL_HEAT and SYNCTEST_MSI come from cmake/WindowsCross.cmake, so
# that the tests can name the installer before this file is read.)
# The time the installer and its files carry: the newest debian/changelog entry's, as in the
# Debian packages.
execute_process(COMMAND dpkg-parsechangelog -l ${PROJECT_SOURCE_DIR}/debian/changelog -S Timestamp
                OUTPUT_VARIABLE SYNCTEST_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR SYNCTEST_SOURCE_DATE_EPOCH STREQUAL "")
    message(FATAL_ERROR "dpkg-parsechangelog could not read debian/changelog: run scripts/install-deps")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
find_program(SYNCTEST_MSIBUILD msibuild)
find_program(SYNCTEST_MSIINFO msiinfo)
find_program(SYNCTEST_FAKETIME faketime)
if(SYNCTEST_WIXL AND SYNCTEST_WIXL_HEAT AND SYNCTEST_MSIBUILD AND SYNCTEST_MSIINFO AND SYNCTEST_FAKETIME)
    # What make_msi.cmake takes, the installer's test too (it makes one of a lower version).
    set(SYNCTEST_MSI_ARGS -DBUILD=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/msi-stage
        -DWIXL=${SYNCTEST_WIXL} -DWIXL_HEAT=${SYNCTEST_WIXL_HEAT} -DMSIBUILD=${SYNCTEST_MSIBUILD}
        -DMSIINFO=${SYNCTEST_MSIINFO} -DFAKETIME=${SYNCTEST_FAKETIME}
        -DPRODUCT_WXS=${PROJECT_SOURCE_DIR}/packaging/windows/product.wxs
        -DSOURCE_DATE_EPOCH=${SYNCTEST_SOURCE_DATE_EPOCH} -DPROGRAM_ICO=${program_ico})
    add_custom_target(windows-package
        COMMAND ${CMAKE_COMMAND} ${SYNCTEST_MSI_ARGS} -DVERSION=${PROJECT_VERSION}
                -DOUTPUT=${SYNCTEST_MSI} -P ${PROJECT_SOURCE_DIR}/cmake/make_msi.cmake
        COMMENT "Windows installer ${SYNCTEST_MSI}"
        VERBATIM)
    # The same files as an installer of a lower version, for the installer's test of an upgrade
    # (built by `make windows`, never shipped).
    if(PROJECT_VERSION_PATCH GREATER 0)
        math(EXPR lower_build "${PROJECT_VERSION_PATCH} - 1")
        set(lower ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${lower_build})
    else()
        math(EXPR lower_minor "${PROJECT_VERSION_MINOR} - 1")
        set(lower ${PROJECT_VERSION_MAJOR}.${lower_minor}.9999)
    endif()
    add_custom_target(windows-package-older
        COMMAND ${CMAKE_COMMAND} ${SYNCTEST_MSI_ARGS} -DVERSION=${lower} -DREUSE_STAGE=ON
                -DOUTPUT=${SYNCTEST_MSI_OLDER} -P ${PROJECT_SOURCE_DIR}/cmake/make_msi.cmake
        COMMENT "Windows installer of version ${lower} for the upgrade test"
        VERBATIM)
    add_dependencies(windows-package-older windows-package)
    add_dependencies(windows-package synctest_crate)
    foreach(target IN ITEMS synctest_crate_msvc_lib windows_help_texts)
        if(TARGET ${target})
            add_dependencies(windows-package ${target})
        endif()
    endforeach()
    foreach(program IN ITEMS crate-emulator ltr11-synch-check ltr11-synch-test)
        if(TARGET ${program})
            add_dependencies(windows-package ${program})
        endif()
    endforeach()
else()
    message(STATUS "Windows: wixl, msibuild or faketime not found (msitools, wixl, faketime); "
                   "no installer target")
endif()
