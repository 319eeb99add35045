# Builds the Windows installer: installs the build into STAGE, lists every file there as a
# component with wixl-heat, and links that list with the product's definition into OUTPUT.
# cmake -DBUILD=... -DSTAGE=... -DWIXL=... -DWIXL_HEAT=... -DPRODUCT_WXS=... -DVERSION=...
#       -DOUTPUT=... [-DPROGRAM_ICO=...] -P make_msi.cmake
# PROGRAM_ICO, the window's icon, is given when the window is built: the product then has its
# Start-menu shortcut.
foreach(var IN ITEMS BUILD STAGE WIXL WIXL_HEAT PRODUCT_WXS VERSION OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_msi.cmake: ${var} not given")
    endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE} --strip
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: installing into ${STAGE} failed")
endif()

# wixl-heat reads the file names on its standard input, sorted so the list is the same each time.
file(GLOB_RECURSE staged RELATIVE ${STAGE} ${STAGE}/*)
list(SORT staged)
set(names "")
foreach(name IN LISTS staged)
    string(APPEND names "${STAGE}/${name}\n")
endforeach()
file(WRITE ${STAGE}.files "${names}")
execute_process(COMMAND ${WIXL_HEAT} --prefix ${STAGE}/ --directory-ref INSTALLDIR
                        --component-group StagedFiles --var var.SourceDir --win64
                INPUT_FILE ${STAGE}.files OUTPUT_FILE ${STAGE}.wxs RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: wixl-heat failed")
endif()

# wixl takes the files' sources relative to where it runs.
# Every folder of the install is removed again on uninstall, also those that hold only folders
# (an installer removes only what it knows it made): a component in each, whose key is a
# registry value of the product's own.
file(READ ${STAGE}.wxs listed)
string(REGEX MATCHALL "<Directory Id=\"[A-Za-z0-9_]+\"" directories "${listed}")
set(ids INSTALLDIR)
foreach(entry IN LISTS directories)
    string(REGEX REPLACE "<Directory Id=\"([A-Za-z0-9_]+)\"" "\\1" id "${entry}")
    list(APPEND ids ${id})
endforeach()
set(refs "")
set(components "")
foreach(id IN LISTS ids)
    string(APPEND components "    <DirectoryRef Id=\"${id}\">
      <Component Id=\"Folder${id}\" Guid=\"*\" Win64=\"yes\">
        <RegistryValue Root=\"HKLM\" Key=\"Software\\ltr11-synch-test\\Folders\" Name=\"${id}\"
                       Type=\"integer\" Value=\"1\" KeyPath=\"yes\"/>
        <RemoveFolder Id=\"Remove${id}\" On=\"uninstall\"/>
      </Component>
    </DirectoryRef>
")
    string(APPEND refs "      <ComponentRef Id=\"Folder${id}\"/>\n")
endforeach()
file(WRITE ${STAGE}-folders.wxs "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">
  <Fragment>
${components}    <ComponentGroup Id=\"StagedFolders\">
${refs}    </ComponentGroup>
  </Fragment>
</Wix>
")

# wixl takes no absolute source paths: the icon is named relative to the staged install.
set(window_defines -D Window=no)
if(DEFINED PROGRAM_ICO AND NOT PROGRAM_ICO STREQUAL "")
    if(NOT EXISTS ${PROGRAM_ICO})
        message(FATAL_ERROR "make_msi.cmake: the program's icon ${PROGRAM_ICO} is missing")
    endif()
    file(RELATIVE_PATH icon ${STAGE} ${PROGRAM_ICO})
    set(window_defines -D Window=yes -D ProgramIcon=${icon})
endif()
execute_process(COMMAND ${WIXL} --arch x64 -D SourceDir=. -D Version=${VERSION} -D Win64=yes
                        ${window_defines} -o ${OUTPUT} ${PRODUCT_WXS} ${STAGE}.wxs ${STAGE}-folders.wxs
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: wixl failed")
endif()
message(STATUS "Windows installer: ${OUTPUT}")
