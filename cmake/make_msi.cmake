# Builds the Windows installer: installs the build into STAGE, lists every file there as a
# component with wixl-heat, links that list with the product's definition into OUTPUT, and then
# fills in what wixl leaves open (the files' versions, the package code).
# cmake -DBUILD=... -DSTAGE=... -DWIXL=... -DWIXL_HEAT=... -DMSIBUILD=... -DMSIINFO=...
#       -DFAKETIME=... -DPRODUCT_WXS=... -DVERSION=MAJOR.MINOR.BUILD -DSOURCE_DATE_EPOCH=...
#       -DOUTPUT=... [-DPROGRAM_ICO=...] [-DREUSE_STAGE=ON] -P make_msi.cmake
# PROGRAM_ICO, the window's icon, is given when the window is built: the product then has its
# Start-menu shortcut. REUSE_STAGE makes another installer from a stage made before (the
# installer's test makes one of a lower version that way).
#
# Two runs on the same build give the same bytes: every staged file and the cabinet carry
# SOURCE_DATE_EPOCH (the newest debian/changelog entry's time, as the Debian packages do), wixl
# and msibuild run at that time under faketime, the component ids are wixl's, derived from each
# file's place, and the product and package codes are derived from the version.
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS BUILD STAGE WIXL WIXL_HEAT MSIBUILD MSIINFO FAKETIME PRODUCT_WXS VERSION
                     SOURCE_DATE_EPOCH OUTPUT)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "make_msi.cmake: ${var} not given")
    endif()
endforeach()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "make_msi.cmake: the version ${VERSION} is not MAJOR.MINOR.BUILD, the "
                        "three numbers Windows Installer compares")
endif()

# Never changes: every build of the product carries it, and so replaces an older one.
set(upgrade_code EAF95856-A282-4598-B1B7-A96DC264E4EB)
# One product per version: an installer of the same version installed again finds its own
# product (repair, no second entry in Add/Remove Programs); a newer version is a new product
# that replaces the older.
string(UUID product_code NAMESPACE ${upgrade_code} NAME "ltr11-synch-test product ${VERSION}"
       TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${upgrade_code} NAME "ltr11-synch-test package ${VERSION}"
       TYPE SHA1 UPPER)

# strip (it stamps the DLL it rewrites), wixl and msibuild write the time they run into the
# installer.
execute_process(COMMAND date -u -d @${SOURCE_DATE_EPOCH} "+%Y-%m-%d %H:%M:%S"
                OUTPUT_VARIABLE build_time OUTPUT_STRIP_TRAILING_WHITESPACE)
set(at_build_time ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${build_time}")
if(NOT REUSE_STAGE)
    file(REMOVE_RECURSE ${STAGE})
    execute_process(COMMAND ${at_build_time} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE} --strip
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "make_msi.cmake: installing into ${STAGE} failed")
    endif()
    # The cabinet keeps each file's time.
    execute_process(COMMAND find ${STAGE} -exec touch -h -d @${SOURCE_DATE_EPOCH} {} +
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "make_msi.cmake: could not set the staged files' times")
    endif()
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

# wixl-heat names the folders at random: each gets a name from its path instead, so the
# folders' components keep their ids from one build to the next.
file(STRINGS ${STAGE}.wxs lines)
set(path "")
set(renamed "")
foreach(line IN LISTS lines)
    if(line MATCHES "<Directory Id=\"([A-Za-z0-9_]+)\" Name=\"([^\"]*)\"")
        set(old_id ${CMAKE_MATCH_1})
        list(APPEND path "${CMAKE_MATCH_2}")
        string(MD5 hash "${path}")
        string(TOUPPER ${hash} hash)
        string(REPLACE "\"${old_id}\"" "\"dir${hash}\"" line "${line}")
        if(line MATCHES "/>[ ]*$")
            list(POP_BACK path)
        endif()
    elseif(line MATCHES "</Directory>")
        list(POP_BACK path)
    endif()
    string(APPEND renamed "${line}\n")
endforeach()
file(WRITE ${STAGE}.wxs "${renamed}")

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

file(REMOVE ${OUTPUT})
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${at_build_time} ${WIXL} --arch x64 -D SourceDir=. -D Version=${VERSION}
                        -D ProductCode=${product_code} -D UpgradeCode=${upgrade_code} -D Win64=yes
                        ${window_defines} -o ${OUTPUT} ${PRODUCT_WXS} ${STAGE}.wxs ${STAGE}-folders.wxs
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: wixl failed")
endif()

# The version of every program and library (all carry a version resource of this version) in
# the File table, which Windows Installer compares when it replaces files; wixl leaves it empty.
execute_process(COMMAND ${MSIINFO} export ${OUTPUT} File OUTPUT_VARIABLE file_table
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: msiinfo could not read the File table")
endif()
string(REPLACE "\r" "" file_table "${file_table}")
string(REPLACE "\n" ";" rows "${file_table}")
set(queries)
foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(LENGTH fields count)
    if(count LESS 3)
        continue()
    endif()
    list(GET fields 0 key)
    list(GET fields 2 name)
    if(name MATCHES "\\.([Ee][Xx][Ee]|[Dd][Ll][Ll])$")
        list(APPEND queries "UPDATE `File` SET `Version` = '${VERSION}.0' WHERE `File` = '${key}'")
    endif()
endforeach()
if(NOT queries)
    message(FATAL_ERROR "make_msi.cmake: no program or library in the File table")
endif()
foreach(query IN LISTS queries)
    execute_process(COMMAND ${at_build_time} ${MSIBUILD} ${OUTPUT} -q "${query}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "make_msi.cmake: msibuild failed on: ${query}")
    endif()
endforeach()
# The package code: wixl makes a random one.
execute_process(COMMAND ${at_build_time} ${MSIBUILD} ${OUTPUT} -s ltr11-synch-test
                        "The ltr11-synch-test developers" "x64;1033" "{${package_code}}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_msi.cmake: msibuild could not set the package code")
endif()
message(STATUS "Windows installer: ${OUTPUT} (version ${VERSION}, product {${product_code}})")
