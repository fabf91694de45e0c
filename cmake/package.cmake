# Windows: the zip of cmake/windows_package.cmake instead.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_package.cmake)
  return()
endif()

# Installing and packing. `cmake --install` puts the man page, compressed, beside karvo
# (driver/CMakeLists.txt installs karvo itself); `cpack -G DEB` packs the two with the files a
# Debian package carries besides, kept in packaging/: copyright, changelog, lintian overrides.
#
# The files are staged at configure time, so that every build directory can be installed or
# packed whatever targets were built in it; gzip -9n leaves out the name and time, so they come
# out the same every time.
set(KARVO_STAGE ${PROJECT_BINARY_DIR}/packaging)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/karvo.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
             ${PROJECT_SOURCE_DIR}/packaging/copyright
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

karvo_stage(${PROJECT_SOURCE_DIR}/docs/karvo.1 ${KARVO_STAGE}/karvo.1.gz GZIP)
install(FILES ${KARVO_STAGE}/karvo.1.gz DESTINATION share/man/man1)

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
directory. It never writes a host file.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # karvo is linked statically
include(CPack)
