# What a Windows cross build (cmake/toolchains/mingw-w64-x86_64.cmake) needs besides the
# compiler: the header-only dependencies, GoogleTest built with the cross compiler, and Wine to
# run the test programs. Included by the top-level CMakeLists when building for Windows.

# No link time in the programs and DLLs: two builds of one commit give the same bytes (the
# installer is compared byte for byte).
add_link_options(-Wl,--no-insert-timestamp)

# Windows 10 is the oldest system the build targets (SetThreadDescription, WSAPoll). Lean
# windows.h, and no min/max macros to break std::min.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# Programs and DLLs in one folder: the program's own folder is where Windows looks for a DLL first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Debian's header-only packages, staged folder by folder: adding /usr/include itself would put
# glibc's headers ahead of the MinGW ones.
set(SYNCTEST_STAGED_INCLUDE ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${SYNCTEST_STAGED_INCLUDE})
foreach(entry IN ITEMS asio asio.hpp nlohmann CLI)
    if(NOT EXISTS /usr/include/${entry})
        message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${SYNCTEST_STAGED_INCLUDE}/${entry} SYMBOLIC)
endforeach()

add_library(asio_standalone INTERFACE)
target_include_directories(asio_standalone SYSTEM INTERFACE ${SYNCTEST_STAGED_INCLUDE})
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio_standalone INTERFACE Threads::Threads ws2_32 mswsock)
foreach(target IN ITEMS nlohmann_json::nlohmann_json CLI11::CLI11)
    add_library(${target} INTERFACE IMPORTED)
    target_include_directories(${target} SYSTEM INTERFACE ${SYNCTEST_STAGED_INCLUDE})
endforeach()

# GoogleTest from Debian's sources, built here by the cross compiler. Its own flags, not ours.
function(synctest_windows_gtest)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(library IN ITEMS gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
endfunction()

# Test programs run under Wine 64-bit, in a prefix of this build folder's own (created by the
# first program run; `make windows` creates it ahead of the tests), with Wine's own logging off,
# no display (the tests are console programs) and no offer to install Mono or Gecko.
find_program(SYNCTEST_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT SYNCTEST_WINE64)
    find_program(SYNCTEST_WINE64 NAMES wine64)
endif()
if(SYNCTEST_WINE64)
    set(SYNCTEST_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    # The environment every Windows program of the tests runs in; tests that start Wine
    # themselves (scripts, native programs pairing with a Windows one) put it before their command.
    set(SYNCTEST_WINE_ENV
        ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEPREFIX=${SYNCTEST_WINEPREFIX} WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SYNCTEST_WINE_ENV} ${SYNCTEST_WINE64})
    # Programs that show windows run on the display the run has (make windows starts one Xvfb
    # for Wine's desktop and them), else each on an Xvfb of its own (scripts/wine-gui), and their
    # tests one at a time, as the keyboard focus is one per Wine desktop. Set as the
    # CROSSCOMPILING_EMULATOR of such a program (synctest_wine_gui_test).
    find_program(SYNCTEST_XVFB_RUN xvfb-run)
    if(SYNCTEST_XVFB_RUN)
        set(SYNCTEST_WINE_GUI_EMULATOR
            ${PROJECT_SOURCE_DIR}/scripts/wine-gui
            ${CMAKE_COMMAND} -E env WINEPREFIX=${SYNCTEST_WINEPREFIX} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= ${SYNCTEST_WINE64})
    else()
        message(STATUS "Windows: no xvfb-run found; the window tests cannot run here")
    endif()
    message(STATUS "Windows: tests run under ${SYNCTEST_WINE64}, WINEPREFIX=${SYNCTEST_WINEPREFIX}")
else()
    message(STATUS "Windows: no wine64 found; the tests build but cannot run here")
endif()
# A test program that shows windows: run under its own display, its tests one at a time.
function(synctest_wine_gui_test target)
    if(SYNCTEST_WINE_GUI_EMULATOR)
        set_target_properties(${target} PROPERTIES
                              CROSSCOMPILING_EMULATOR "${SYNCTEST_WINE_GUI_EMULATOR}")
    endif()
endfunction()

# Listing a test program's cases runs it under Wine: at test time, not at every build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The installer's tools and where the installer goes (cmake/InstallWindows.cmake makes it).
find_program(SYNCTEST_WIXL wixl)
find_program(SYNCTEST_WIXL_HEAT wixl-heat)
set(SYNCTEST_MSI ${PROJECT_BINARY_DIR}/ltr11-synch-test-${PROJECT_VERSION}-x64.msi)
# The same files at a lower version, for the installer's upgrade test.
set(SYNCTEST_MSI_OLDER ${PROJECT_BINARY_DIR}/upgrade-test/ltr11-synch-test-older-x64.msi)

# The native build whose programs the interop tests pair with this build's (`make windows`
# builds it first).
set(SYNCTEST_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The native build whose programs the Windows build's interop tests run")

# The program's resources (manifest, icon, version) are compiled by windres; the icon is made
# from the native build's rendered PNG sizes by icoutils' icotool (cmake/WindowsResources.cmake).
enable_language(RC)
find_program(SYNCTEST_ICOTOOL icotool)
