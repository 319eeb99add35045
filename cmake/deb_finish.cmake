# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS). Every package is unpacked and
# built again, as a Debian package build would leave it:
# - ELF files stripped as dh_strip strips them (.comment and .note removed, --strip-unneeded for
#   shared libraries), their debug information kept in a PACKAGE-dbgsym package below
#   /usr/lib/debug/.build-id/ and linked from the stripped file; static libraries stripped of
#   their debug information;
# - Multi-Arch for the packages CPACK_SYNCTEST_MULTIARCH_SAME and _FOREIGN name;
# - md5sums and Installed-Size of what is left after stripping;
# - the client library's package without the ldconfig calls CPack writes for it: its ldconfig
#   trigger refreshes the loader cache;
# - reproducible archives: every file owned by root with the permissions 0644 or 0755 and the
#   time of the last changelog entry (CPACK_SYNCTEST_SOURCE_DATE_EPOCH), members sorted and
#   compressed with xz on one thread (dpkg-deb sorts; its multi-threaded xz cuts the stream into
#   blocks by the number of processors).
cmake_minimum_required(VERSION 3.25)
set(epoch ${CPACK_SYNCTEST_SOURCE_DATE_EPOCH})
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "deb_finish: no SOURCE_DATE_EPOCH from the changelog ('${epoch}')")
endif()
# CPACK_PACKAGE_FILES are still in CPack's own folder; it copies them to the output folder later.
# The -dbgsym packages go there directly.
if(CPACK_OUTPUT_FILE_PREFIX)
    set(output_dir ${CPACK_OUTPUT_FILE_PREFIX})
else()
    set(output_dir ${CPACK_PACKAGE_DIRECTORY})
endif()
find_program(STRIP_EXECUTABLE strip REQUIRED)
find_program(OBJCOPY_EXECUTABLE objcopy REQUIRED)
find_program(READELF_EXECUTABLE readelf REQUIRED)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "deb_finish: ${command} failed: ${err}")
    endif()
endfunction()

function(control_field control name out)
    if(control MATCHES "(^|\n)${name}: ([^\n]*)")
        set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# Installed-Size as dpkg-gencontrol counts it: kibibytes of every regular file rounded up, one
# for every other entry.
function(installed_size tree out)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    set(total 0)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^DEBIAN(/|$)")
            continue()
        endif()
        if(IS_SYMLINK ${tree}/${entry} OR IS_DIRECTORY ${tree}/${entry})
            math(EXPR total "${total} + 1")
        else()
            file(SIZE ${tree}/${entry} size)
            math(EXPR total "${total} + (${size} + 1023) / 1024")
        endif()
    endforeach()
    set(${out} ${total} PARENT_SCOPE)
endfunction()

function(write_md5sums tree)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
    list(SORT files)
    set(lines "")
    foreach(f IN LISTS files)
        if(f MATCHES "^DEBIAN/" OR IS_SYMLINK ${tree}/${f})
            continue()
        endif()
        file(MD5 ${tree}/${f} sum)
        string(APPEND lines "${sum}  ${f}\n")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${lines}")
endfunction()

function(build_deb tree deb)
    # Permissions and times normalised; owners are set by --root-owner-group.
    run(chmod -R u=rwX,go=rX ${tree})
    run(find ${tree} -depth -exec touch -h -d @${epoch} {} +)
    run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
        dpkg-deb --root-owner-group -Zxz --threads-max=1 -b ${tree} ${deb})
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${deb}.tree)
    set(dbgtree ${deb}.dbgsym)
    file(REMOVE_RECURSE ${tree} ${dbgtree})
    run(dpkg-deb -R ${deb} ${tree})
    file(READ ${tree}/DEBIAN/control control)
    control_field("${control}" Package package)
    control_field("${control}" Version version)
    control_field("${control}" Architecture arch)
    control_field("${control}" Source source)
    control_field("${control}" Maintainer maintainer)

    # Strip, and keep the debug information by build ID.
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${tree}/*)
    list(SORT files)
    set(build_ids)
    foreach(f IN LISTS files)
        if(f MATCHES "/DEBIAN/" OR IS_SYMLINK ${f})
            continue()
        endif()
        file(READ ${f} magic LIMIT 4 HEX)
        if(magic STREQUAL "213c6172" AND f MATCHES "\\.a$")
            # A static library (a build with SYNCTEST_SHARED_CLIENT=OFF): its debug information
            # goes, as dh_strip does it, without a debug package.
            run(${STRIP_EXECUTABLE} --strip-debug --remove-section=.comment --remove-section=.note
                --enable-deterministic-archives -R .gnu.lto_* -R .gnu.debuglto_*
                -N __gnu_lto_slim -N __gnu_lto_v1 ${f})
            continue()
        endif()
        if(NOT magic STREQUAL "7f454c46")
            continue()
        endif()
        execute_process(COMMAND ${READELF_EXECUTABLE} -n ${f} OUTPUT_VARIABLE notes
                        COMMAND_ERROR_IS_FATAL ANY)
        if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
            message(FATAL_ERROR "deb_finish: ${f} has no build ID to file its debug information by")
        endif()
        set(debug_file ${dbgtree}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
        list(APPEND build_ids ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
        get_filename_component(debug_dir ${debug_file} DIRECTORY)
        file(MAKE_DIRECTORY ${debug_dir})
        run(${OBJCOPY_EXECUTABLE} --only-keep-debug --compress-debug-sections ${f} ${debug_file})
        set(strip_args --remove-section=.comment --remove-section=.note)
        if(f MATCHES "\\.so(\\.[0-9]+)*$")
            list(APPEND strip_args --strip-unneeded)
        endif()
        run(${STRIP_EXECUTABLE} ${strip_args} ${f})
        run(${OBJCOPY_EXECUTABLE} --add-gnu-debuglink ${debug_file} ${f})
    endforeach()

    if(package MATCHES "^libsynctest-crate[0-9]+$")
        file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    endif()
    set(multiarch "")
    if(package IN_LIST CPACK_SYNCTEST_MULTIARCH_SAME)
        set(multiarch same)
    elseif(package IN_LIST CPACK_SYNCTEST_MULTIARCH_FOREIGN)
        set(multiarch foreign)
    endif()
    string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+" "" control "${control}")
    string(REGEX REPLACE "\n+$" "" control "${control}")
    installed_size(${tree} size)
    string(APPEND control "\nInstalled-Size: ${size}\n")
    if(multiarch)
        string(APPEND control "Multi-Arch: ${multiarch}\n")
    endif()
    file(WRITE ${tree}/DEBIAN/control "${control}")
    write_md5sums(${tree})
    build_deb(${tree} ${deb})
    file(REMOVE_RECURSE ${tree})

    if(build_ids)
        list(SORT build_ids)
        list(JOIN build_ids " " ids)
        file(MAKE_DIRECTORY ${dbgtree}/DEBIAN ${dbgtree}/usr/share/doc)
        file(CREATE_LINK ${package} ${dbgtree}/usr/share/doc/${package}-dbgsym SYMBOLIC)
        installed_size(${dbgtree} dbgsize)
        set(dbgcontrol "Package: ${package}-dbgsym\nSource: ${source}\nVersion: ${version}\n")
        string(APPEND dbgcontrol "Auto-Built-Package: debug-symbols\nArchitecture: ${arch}\n"
               "Maintainer: ${maintainer}\nInstalled-Size: ${dbgsize}\n"
               "Depends: ${package} (= ${version})\nSection: debug\nPriority: optional\n")
        if(multiarch STREQUAL "same")
            string(APPEND dbgcontrol "Multi-Arch: same\n")
        endif()
        string(APPEND dbgcontrol "Description: debug symbols for ${package}\nBuild-Ids: ${ids}\n")
        file(WRITE ${dbgtree}/DEBIAN/control "${dbgcontrol}")
        write_md5sums(${dbgtree})
        build_deb(${dbgtree} ${output_dir}/${package}-dbgsym_${version}_${arch}.deb)
        file(REMOVE_RECURSE ${dbgtree})
    endif()
endforeach()
