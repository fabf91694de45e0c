# The Windows build, cross-built on Debian with cmake/mingw-w64-x86_64.cmake (scripts/test-windows
# builds it in build-windows/ and runs its tests under Wine).
#
# Every executable is linked statically: karvo.exe and karvo-board.exe need no DLL beyond
# Windows' own, and the test programs run under Wine without the compiler's DLLs at hand.
add_link_options(-static)
# The Env of Windows and its name lookups: platform/windows/.
set(KARVO_ROOM windows)
# windows.h without its rarely used parts and without the min and max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

if(KARVO_TESTS)
  # GoogleTest from its sources (Debian's googletest package): libgtest-dev is built for the
  # build machine only. Its own warnings are its authors' business. It names its targets
  # GTest::gtest and GTest::gtest_main, as find_package(GTest) does.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endif()

# The tests that need what Windows does not have. tests/CMakeLists.txt leaves these sources out of
# every karvo_test, and runs each test program with the named tests filtered out; the test sources
# get tests/windows/posix_stand_ins.h first. The whole-run tests of tests/e2e run on Linux against
# karvo.exe under Wine instead (scripts/test-windows).
set(KARVO_POSIX_ONLY_TESTS
  # PosixEnv itself: forks, symbolic links, groups, modes, signals.
  platform/posix_env_test.cc
  # PosixEnv under interposed C library calls (fcntl, readdir, rename), and a user not root.
  platform/posix_env_calls_test.cc
  # The run's name lookups of name_cache.cc, which the Windows build leaves out: the file system
  # finds names in any case itself.
  platform/name_cache_test.cc
  # The POSIX code's directory reader, which the Windows build leaves out with the lookups.
  platform/directory_reader_test.cc
  # The text of dos_path.cc is the same on every system and tested on Linux; this file also
  # tests PosixEnv's variables and the POSIX name lookups, and forks a child that drops root.
  # The Windows drive rules have their tests in tests/windows.
  platform/dos_path_test.cc
  # Host directories through PosixEnv, their names found in any case by its lookups, and POSIX
  # paths for the current directory; tests/windows has them through WindowsEnv and its drives.
  platform/host_dirs_test.cc
  # Write-protected host files through modes and a child without root (fork, setuid, groups).
  intake/intake_run_test.cc
)
# GoogleTest names of single tests, for --gtest_filter.
set(KARVO_POSIX_ONLY_TEST_NAMES
  # A symbolic link and a FIFO among the leftovers; tests/windows has the leftovers cleared
  # through WindowsEnv, a directory among them.
  LeftoversTest.TemporariesAndBackupsGoAndAMovedAsideFileComesBack
  # POSIX permission bits kept by a replacement and given by the directory: a Windows file has a
  # read-only attribute and its directory's permissions.
  FilesTest.ReplacementKeepsOldContentUntilCommitAndTheModeAfter
  FilesTest.NewFileGetsTheAccessOfItsDirectory
  ReplaceTest.OldBulletinsAreReplacedWholeKeepingTheirPermissions
  # The reader's comments name the files by their POSIX paths.
  BoardReaderTest.*
  # Expects each directory's name as the POSIX lookups find it on the disk (c/sf/data/ for
  # C:\SF\DATA\); on Windows the file system finds it in any case and the path stays as the
  # board gives it.
  FaultMatrixTest.EmulatorBoardWithDosPathsAndLowerCaseNames
)
