# Windows: the zip of cmake/windows_package.cmake instead.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_package.cmake)
  return()
endif()

# Installing and packing. `cmake --install` puts the manual pages, compressed, beside karvo and
# karvo-board (driver/ and tools/CMakeLists.txt install the programs themselves); `cpack -G DEB`
# packs them with the files a Debian package carries besides, kept in packaging/: copyright,
# changelog, lintian overrides.
#
# The files are staged at configure time, so that every build directory can be installed or
# packed whatever targets were built in it; gzip -9n leaves out the name and time, so they come
# out the same every time.
set(KARVO_STAGE ${PROJECT_BINARY_DIR}/packaging)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/karvo.1 ${PROJECT_SOURCE_DIR}/docs/karvo-board.1
             ${PROJECT_SOURCE_DIR}/packaging/changelog
             ${PROJECT_SOURCE_DIR}/packaging/copyright
             ${PROJECT_SOURCE_DIR}/packaging/examples/karvo-after-call
             ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)

# karvo_stage(SOURCE OUTPUT [GZIP]): OUTPUT is a copy of SOURCE, compressed with gzip -9n when
# GZIP is given, mode 0644.
function(karvo_stage source output)
  get_filename_component(dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  if(ARGN STREQUAL GZIP)
    execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip -9n ${source} failed")
    endif()
  else()
    file(COPY_FILE ${source} ${output})
  endif()
  file(CHMOD ${output} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(page karvo karvo-board)
  karvo_stage(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${KARVO_STAGE}/${page}.1.gz GZIP)
  install(FILES ${KARVO_STAGE}/${page}.1.gz DESTINATION share/man/man1)
endforeach()

# A stripped install (`--strip`, and CPack's) also drops the compiler's .comment section, which
# strip keeps: the programs carry no build notes, as Debian's own packages do not. This comes
# after the programs' own install rules, and so after their strip.
install(CODE "set(karvo_objcopy [[${CMAKE_OBJCOPY}]])")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program karvo karvo-board)
      set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      execute_process(COMMAND ${karvo_objcopy} --remove-section .comment ${installed}
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "objcopy --remove-section .comment ${installed} failed")
      endif()
    endforeach()
  endif()
]])

# The package's own files, laid out as under its /usr and added by CPack alone: an install into
# /usr/local has no use for them. The version has no Debian revision (a native package), so the
# changelog is changelog.gz, and its latest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^karvo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()
set(KARVO_DEB_USR ${KARVO_STAGE}/deb-usr)
file(REMOVE_RECURSE ${KARVO_DEB_USR})
karvo_stage(${PROJECT_SOURCE_DIR}/packaging/changelog
            ${KARVO_DEB_USR}/share/doc/karvo/changelog.gz GZIP)
karvo_stage(${PROJECT_SOURCE_DIR}/packaging/copyright ${KARVO_DEB_USR}/share/doc/karvo/copyright)
# The example after-call script: a copy to change, so not executable where it is shipped, as
# Debian keeps its examples.
karvo_stage(${PROJECT_SOURCE_DIR}/packaging/examples/karvo-after-call
            ${KARVO_DEB_USR}/share/doc/karvo/examples/karvo-after-call)
karvo_stage(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
            ${KARVO_DEB_USR}/share/lintian/overrides/karvo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALLED_DIRECTORIES ${KARVO_DEB_USR} usr)

set(CPACK_PACKAGE_NAME karvo)
set(CPACK_PACKAGE_CONTACT "KARVO Door Works <karvo@karvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that rebuilds the board's statistics bulletin")
# Lines of at most 80 characters: the Debian control file keeps them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Run by a bulletin-board system after every call, karvo reads the board's door
information file and record files and writes the statistics screen as ALL.BBS
(code page 437 text) and ALL.CLR (ANSI colour) into the board's bulletin
directory. It never writes a host file. With it comes karvo-board, which makes
a board's files from a text description for trying karvo, and shows an
existing board's files as karvo finds them.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# karvo is linked statically; karvo-board uses the C and C++ libraries, whose packages
# dpkg-shlibdeps (of dpkg-dev, with file) names. Without those tools CPack would quietly make a
# package without them, so cpack stops instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${KARVO_STAGE}/cpack-checks.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      message(FATAL_ERROR "${tool} is missing: the package's dependencies are found with "
                          "dpkg-shlibdeps and file (apt-get install dpkg-dev file)")
    endif()
  endforeach()
endif()
]])
include(CPack)

# The hardening Debian gives a dynamically linked program (lintian looks for it): libc's
# fortified calls in the board maker's own code, and every symbol bound at start. The sanitizers
# replace those calls themselves, and fortifying needs an optimized build.
if(NOT KARVO_SANITIZE)
  set(KARVO_FORTIFY -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  foreach(target karvo-board karvo_board_files)
    target_compile_options(${target} PRIVATE
                           "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${KARVO_FORTIFY}>")
  endforeach()
  target_link_options(karvo-board PRIVATE LINKER:-z,now)
endif()
