# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, so
# std::thread and std::mutex work) and its test programs run under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# Only the cross root is searched for libraries, headers and packages: /usr/include and the
# host's CMake packages are Linux ones. Header-only dependencies are staged in the build folder
# instead (cmake/WindowsCross.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into every program and DLL, so nothing depends on
# libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll being on the DLL search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The test programs run under Wine: cmake/WindowsCross.cmake sets CMAKE_CROSSCOMPILING_EMULATOR
# with a prefix inside the build folder.
