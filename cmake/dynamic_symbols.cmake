# read_dynamic_symbols(LIBRARY OUT): the lines `nm -D --defined-only` prints for LIBRARY, as a
# list ("<address> <type> <name>[@[@]<version>]"); stops the script when nm fails.
function(read_dynamic_symbols library out)
    execute_process(COMMAND nm -D --defined-only ${library} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "nm failed on ${library}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
