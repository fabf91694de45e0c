# The Windows package: `cpack` in a Windows build makes karvo-VERSION-win64.zip, which holds
# karvo.exe and karvo-board.exe, README.txt (the README, which has a section on Windows),
# karvo.txt (the manual page as plain text, rendered at build time with mandoc), an example
# after-call batch file and the sample board descriptions in demo\, every text with CR LF line
# ends. The files lie at the zip's top, so that unpacked to C:\KARVO\ it is C:\KARVO\karvo.exe,
# as the batch file calls it. Included by cmake/package.cmake instead of the Debian packaging.
set(KARVO_STAGE ${PROJECT_BINARY_DIR}/packaging)
set(KARVO_TEXTS ${PROJECT_SOURCE_DIR}/README.md
                ${PROJECT_SOURCE_DIR}/packaging/windows/karvo-after-call.cmd)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KARVO_TEXTS})

# karvo_dos_text(OUTPUT SOURCE...): the SOURCEs one after the other, with CR LF line ends.
function(karvo_dos_text output)
  set(text "")
  foreach(source ${ARGN})
    file(READ ${source} part)
    string(APPEND text "${part}")
  endforeach()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${output} "${text}")
endfunction()

karvo_dos_text(${KARVO_STAGE}/README.txt ${PROJECT_SOURCE_DIR}/README.md)
karvo_dos_text(${KARVO_STAGE}/karvo-after-call.cmd
               ${PROJECT_SOURCE_DIR}/packaging/windows/karvo-after-call.cmd)
file(GLOB KARVO_SAMPLES ${PROJECT_SOURCE_DIR}/demo/*.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KARVO_SAMPLES})
set(KARVO_STAGED_SAMPLES "")
foreach(sample ${KARVO_SAMPLES})
  get_filename_component(name ${sample} NAME)
  karvo_dos_text(${KARVO_STAGE}/demo/${name} ${sample})
  list(APPEND KARVO_STAGED_SAMPLES ${KARVO_STAGE}/demo/${name})
endforeach()

find_program(KARVO_MANDOC mandoc REQUIRED)
find_program(KARVO_COL col REQUIRED)
add_custom_command(
  OUTPUT ${KARVO_STAGE}/karvo.txt
  COMMAND sh -c "'${KARVO_MANDOC}' -Tutf8 -Owidth=78 \"$0\" | '${KARVO_COL}' -bx | sed 's/$/\\r/' >\"$1\""
          ${PROJECT_SOURCE_DIR}/docs/karvo.1 ${KARVO_STAGE}/karvo.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/karvo.1
  COMMENT "Rendering the manual page as plain text"
  VERBATIM)
add_custom_target(karvo_manual_text ALL DEPENDS ${KARVO_STAGE}/karvo.txt)

install(TARGETS karvo-board RUNTIME DESTINATION .)
install(FILES ${KARVO_STAGE}/README.txt ${KARVO_STAGE}/karvo.txt
              ${KARVO_STAGE}/karvo-after-call.cmd
        DESTINATION .)
install(FILES ${KARVO_STAGED_SAMPLES} DESTINATION demo)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME karvo)
set(CPACK_PACKAGE_FILE_NAME karvo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_VENDOR "KARVO Door Works")
set(CPACK_STRIP_FILES ON)
include(CPack)
