# cmake -DLIBRARY=FILE -DSONAME=NAME -DPACKAGE=NAME -DVERSION=V -DOUTPUT=FILE -P make_symbols.cmake
# The Debian symbols file of the client library: every exported symbol with its version node,
# all introduced in VERSION.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(entries)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] ([^@]+)@+(.+)$")
        list(APPEND entries " ${CMAKE_MATCH_1}@${CMAKE_MATCH_2} ${VERSION}")
    elseif(line MATCHES "^[0-9a-f]+ A ([^@]+)$")
        # The version node itself.
        list(APPEND entries " ${CMAKE_MATCH_1}@${CMAKE_MATCH_1} ${VERSION}")
    endif()
endforeach()
list(SORT entries)
list(JOIN entries "\n" body)
file(WRITE ${OUTPUT} "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${PACKAGE_DEV}\n${body}\n")
