# cmake -DLIBRARY=FILE -DSONAME=NAME -DPACKAGE=NAME -DVERSION=V -DOUTPUT=FILE -P make_symbols.cmake
# The Debian symbols file of the client library: every exported symbol with its version node,
# all introduced in VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols.cmake)
read_dynamic_symbols(${LIBRARY} lines)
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
