# cmake [-DPROGRAM=FILE -DHELP2MAN=FILE [-DINCLUDE=FILE.h2m]] -DSUMMARY=TEXT -DWRITTEN=PAGE
#   -DGZIP=FILE -DOUTPUT=PAGE.gz -P make_manpage.cmake
# The page comes from help2man when the program answers both --help and --version (with the
# sections of the include file), else it is the written one; either way it is compressed
# without a timestamp, so builds are reproducible.
set(page ${OUTPUT}.tmp)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(generated FALSE)
if(PROGRAM AND HELP2MAN)
    # The page shows the built-in defaults, whatever the building shell points the library at.
    unset(ENV{LTR_SERVER})
    execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE version_status
                    OUTPUT_VARIABLE version_text ERROR_QUIET TIMEOUT 20)
    execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE help_status
                    OUTPUT_QUIET ERROR_QUIET TIMEOUT 20)
    if(version_status EQUAL 0 AND help_status EQUAL 0 AND NOT version_text STREQUAL "")
        set(include_args)
        if(INCLUDE)
            set(include_args --include=${INCLUDE})
        endif()
        execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${SUMMARY}
                                ${include_args} --output=${page} ${PROGRAM}
                        RESULT_VARIABLE status TIMEOUT 60)
        if(status EQUAL 0)
            set(generated TRUE)
            # --help ends with its exit statuses under "Exit status:", which help2man keeps as
            # a subsection of OPTIONS; on the page they are the section readers look for.
            file(READ ${page} text)
            string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" text "${text}")
            file(WRITE ${page} "${text}")
        endif()
    endif()
endif()
if(NOT generated)
    if(NOT EXISTS ${WRITTEN})
        message(FATAL_ERROR "${PROGRAM}: help2man found no --help and --version, and ${WRITTEN} is missing")
    endif()
    configure_file(${WRITTEN} ${page} COPYONLY)
endif()
execute_process(COMMAND ${GZIP} -9nc ${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
file(REMOVE ${page})
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
endif()
