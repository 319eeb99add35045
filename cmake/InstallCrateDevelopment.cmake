# The client library's development files, the same on every system, below folders the caller
# names: the headers, the CMake package SyncTestCrate and the relocatable pkg-config module.
#   synctest_install_crate_development(INCLUDE_DIR dir CMAKE_DIR dir LIB_DIR dir [COMPONENT c])
include(CMakePackageConfigHelpers)

function(synctest_install_crate_development)
    cmake_parse_arguments(DEV "" "INCLUDE_DIR;CMAKE_DIR;LIB_DIR;COMPONENT" "" ${ARGN})
    set(component)
    if(DEV_COMPONENT)
        set(component COMPONENT ${DEV_COMPONENT})
    endif()
    install(FILES ${SYNCTEST_CRATE_PUBLIC_HEADERS} DESTINATION ${DEV_INCLUDE_DIR} ${component})
    install(EXPORT SyncTestCrateTargets NAMESPACE SyncTestCrate::
        DESTINATION ${DEV_CMAKE_DIR} ${component})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/SyncTestCrateConfig.cmake.in
        ${PROJECT_BINARY_DIR}/packaging/SyncTestCrateConfig.cmake
        INSTALL_DESTINATION ${DEV_CMAKE_DIR})
    write_basic_package_version_file(
        ${PROJECT_BINARY_DIR}/packaging/SyncTestCrateConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/SyncTestCrateConfig.cmake
                  ${PROJECT_BINARY_DIR}/packaging/SyncTestCrateConfigVersion.cmake
        DESTINATION ${DEV_CMAKE_DIR} ${component})

    # pkg-config: relocatable, the prefix taken from where the file lies, except in the system
    # prefix of the Debian packages. There pkg-config knows /usr/lib/<triplet> as a system folder
    # and leaves it out of --libs only when it is spelled so, not as ${pcfiledir}/../../..
    if(IS_ABSOLUTE ${DEV_LIB_DIR})
        set(full_lib_dir ${DEV_LIB_DIR})
    else()
        set(full_lib_dir ${CMAKE_INSTALL_PREFIX}/${DEV_LIB_DIR})
    endif()
    if(NOT WIN32 AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(SYNCTEST_PC_PREFIX /usr)
    else()
        file(RELATIVE_PATH pc_to_prefix ${full_lib_dir}/pkgconfig ${CMAKE_INSTALL_PREFIX})
        string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
        set(SYNCTEST_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    endif()
    # The names the module's template reads.
    set(SYNCTEST_CRATE_INCLUDE_SUBDIR ${DEV_INCLUDE_DIR})
    set(CMAKE_INSTALL_LIBDIR ${DEV_LIB_DIR})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/synctest-crate.pc.in
        ${PROJECT_BINARY_DIR}/packaging/synctest-crate.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/synctest-crate.pc
        DESTINATION ${DEV_LIB_DIR}/pkgconfig ${component})
endfunction()
