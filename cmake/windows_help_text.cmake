# cmake -DWINE64=... -DWINEPREFIX=... -DPROGRAM=X.exe -DOUTPUT=X-help.txt -P windows_help_text.cmake
# The Windows program's own --help, run under Wine without a display, as a text file with
# Windows line ends. Fails when the program does not answer with status 0.
set(ENV{WINEPREFIX} ${WINEPREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})
execute_process(COMMAND ${WINE64} ${PROGRAM} --help OUTPUT_VARIABLE text ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "windows_help_text.cmake: ${PROGRAM} --help under Wine: status ${status}\n${errors}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
