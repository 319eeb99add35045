# What `cmake --install` puts where on Windows, and the installer made from it
# (`cmake --build build-windows --target windows-package`, or `make windows-package`): one folder
# per machine, Program Files\ltr11-synch-test\, with
#   bin\       the client DLL and the programs built for Windows (the window ltr11-synch-test.exe,
#              the emulator, the check), runtimes linked in statically
#   include\   the client library's headers (include\synctest-crate\)
#   lib\       the MinGW import library, one for MSVC's linker, the CMake package, the .pc
#   share\     the emulator's ready scenarios (share\scenarios\), when the emulator is built
#   LICENSE.txt
# bin\ is not put on PATH: the README says how to run the programs. The window has a Start-menu
# shortcut with its icon (packaging/windows/product.wxs).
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

if(TARGET crate-emulator)
    install(TARGETS crate-emulator RUNTIME DESTINATION bin)
    file(GLOB scenarios ${PROJECT_SOURCE_DIR}/emulator/scenarios/*.json)
    install(FILES ${scenarios} DESTINATION share/scenarios)
endif()
if(TARGET ltr11-synch-check)
    install(TARGETS ltr11-synch-check RUNTIME DESTINATION bin)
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
if(SYNCTEST_WIXL AND SYNCTEST_WIXL_HEAT)
    add_custom_target(windows-package
        COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
                -DSTAGE=${PROJECT_BINARY_DIR}/msi-stage -DWIXL=${SYNCTEST_WIXL}
                -DWIXL_HEAT=${SYNCTEST_WIXL_HEAT}
                -DPRODUCT_WXS=${PROJECT_SOURCE_DIR}/packaging/windows/product.wxs
                -DVERSION=${PROJECT_VERSION} -DOUTPUT=${SYNCTEST_MSI} -DPROGRAM_ICO=${program_ico}
                -P ${PROJECT_SOURCE_DIR}/cmake/make_msi.cmake
        COMMENT "Windows installer ${SYNCTEST_MSI}"
        VERBATIM)
    add_dependencies(windows-package synctest_crate)
    foreach(program IN ITEMS crate-emulator ltr11-synch-check ltr11-synch-test)
        if(TARGET ${program})
            add_dependencies(windows-package ${program})
        endif()
    endforeach()
else()
    message(STATUS "Windows: wixl not found (msitools, wixl); no installer target")
endif()
