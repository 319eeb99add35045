# cmake -DLIBRARY=FILE -DSONAME=NAME -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
        set(name ${CMAKE_MATCH_1})
        string(REGEX REPLACE "@.*" "" name "${name}")
        # The version node itself is an absolute symbol of the version script.
        if(name STREQUAL "SYNCTEST_CRATE_0")
            continue()
        endif()
        if(NOT name MATCHES "^(LTR_|LTR11_|LTR021_|LtrClient)")
            message(SEND_ERROR "exported beyond the C interface: ${name}")
        endif()
        list(APPEND exported ${name})
    endif()
endforeach()
foreach(required IN ITEMS LTR_Init LTR_Open LTR_Close LTR_GetCrates LTR_GetCrateModules LTR_Recv
                          LTR_GetErrorString LTR11_Init LTR11_Open LTR11_SetADC LTR11_Start
                          LTR11_Stop LTR11_Close LTR11_ProcessData LTR021_Init LTR021_Open
                          LTR021_SetCrateSyncType LTR021_Close LtrClientSetDefaultServer
                          LtrClientSetTimeouts LtrClientSetLogSink)
    if(NOT required IN_LIST exported)
        message(SEND_ERROR "not exported: ${required}")
    endif()
endforeach()
execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[${SONAME}\\]")
    message(SEND_ERROR "SONAME is not ${SONAME}")
endif()
if(NOT SONAME MATCHES "\\.so\\.[0-9]+$")
    message(SEND_ERROR "SONAME ${SONAME} carries no version")
endif()
