# Installing and packing: the man page beside karvo (driver/CMakeLists.txt installs karvo
# itself); cpack -G DEB packs the two.
install(FILES docs/karvo.1 DESTINATION share/man/man1)
set(CPACK_PACKAGE_NAME karvo)
set(CPACK_PACKAGE_CONTACT "KARVO Door Works <karvo@karvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that rebuilds the board's statistics bulletin")
set(CPACK_PACKAGE_DESCRIPTION
    "Run by a bulletin-board system after every call, karvo reads the board's door information \
file and record files and writes the statistics screen as ALL.BBS (code page 437 text) and \
ALL.CLR (ANSI colour) into the board's bulletin directory. It never writes a host file.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # karvo is linked statically
include(CPack)
