# The client library's export list (platform/ltr/exports.txt) and what is made from it. Usable
# from a CMakeLists and from a script (cmake -P).

# synctest_export_names(FILE OUT): the names of FILE in its order; blank lines and lines
# starting with # are skipped. Stops on a line that is no C identifier or on a repeated name.
function(synctest_export_names file out)
    file(STRINGS ${file} lines)
    set(names)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
            message(FATAL_ERROR "${file}: \"${line}\" is not a C name")
        endif()
        if(line IN_LIST names)
            message(FATAL_ERROR "${file}: ${line} is listed twice")
        endif()
        list(APPEND names ${line})
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# synctest_write_version_script(NAMES NODE OUTPUT): an ld version script exporting NAMES under
# the version node NODE and keeping every other symbol local.
function(synctest_write_version_script names node output)
    set(body "")
    foreach(name IN LISTS names)
        string(APPEND body "        ${name};\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output}
         CONTENT "${node} {\n    global:\n${body}    local:\n        *;\n};\n" @ONLY)
endfunction()

# synctest_write_def(NAMES DLL OUTPUT): a module-definition file exporting NAMES from DLL.
function(synctest_write_def names dll output)
    set(body "")
    foreach(name IN LISTS names)
        string(APPEND body "    ${name}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT "LIBRARY \"${dll}\"\nEXPORTS\n${body}" @ONLY)
endfunction()
