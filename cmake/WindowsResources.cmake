# The Windows resources of the window's program: synctest_windows_resources(TARGET) links into
# TARGET the application manifest, the program's icon and a VERSIONINFO from the project version
# (app/windows/). The icon is an .ico made here from the PNG sizes the native build renders from
# the SVG (SYNCTEST_NATIVE_BUILD_DIR/icons/SIZE/), so both systems show the same drawing; Qt,
# which renders it, has no build for this compiler.
function(synctest_windows_resources target)
    if(NOT SYNCTEST_ICOTOOL)
        message(FATAL_ERROR "icotool (icoutils) is missing: run scripts/install-deps")
    endif()
    set(dir ${PROJECT_BINARY_DIR}/app/windows)
    set(ico ${dir}/ltr11-synch-test.ico)

    # The 256-pixel image is kept as PNG inside the .ico, as the shell expects it; the smaller
    # ones become bitmaps, which every reader of icons takes.
    set(pngs)
    set(icotool_args)
    foreach(size IN LISTS SYNCTEST_ICON_SIZES)
        set(png ${SYNCTEST_NATIVE_BUILD_DIR}/icons/${size}/ltr11-synch-test.png)
        if(NOT EXISTS ${png})
            message(STATUS "Windows: ${png} is not there yet; the native build renders it "
                           "(`make build`, which `make windows` runs first)")
        endif()
        list(APPEND pngs ${png})
        if(size GREATER_EQUAL 256)
            list(APPEND icotool_args --raw=${png})
        else()
            list(APPEND icotool_args ${png})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${ico}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${SYNCTEST_ICOTOOL} --create --output=${ico} ${icotool_args}
        DEPENDS ${pngs}
        COMMENT "Windows icon ltr11-synch-test.ico from the native build's PNG sizes"
        VERBATIM)

    # The resource compiler and the manifest take versions as four numbers.
    set(patch "${PROJECT_VERSION_PATCH}")
    if(patch STREQUAL "")
        set(patch 0)
    endif()
    set(SYNCTEST_FILE_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${patch},0")
    set(SYNCTEST_FILE_VERSION_DOTTED
        "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${patch}.0")
    set(SYNCTEST_MANIFEST ${dir}/ltr11-synch-test.manifest)
    set(SYNCTEST_ICO ${ico})
    set(source ${PROJECT_SOURCE_DIR}/app/windows)
    configure_file(${source}/ltr11-synch-test.manifest.in ${SYNCTEST_MANIFEST} @ONLY)
    configure_file(${source}/ltr11-synch-test.rc.in ${dir}/ltr11-synch-test.rc @ONLY)
    set_source_files_properties(${dir}/ltr11-synch-test.rc PROPERTIES
        OBJECT_DEPENDS "${ico};${SYNCTEST_MANIFEST};${source}/resources.h")
    target_sources(${target} PRIVATE ${dir}/ltr11-synch-test.rc)
    target_include_directories(${target} PRIVATE ${source})
    # The installer's shortcut and its Add/Remove Programs entry show the same icon; the test
    # programs that show forms carry the same manifest.
    set_property(GLOBAL PROPERTY SYNCTEST_PROGRAM_ICO ${ico})
    set_property(GLOBAL PROPERTY SYNCTEST_PROGRAM_MANIFEST ${SYNCTEST_MANIFEST})
endfunction()
