# The Windows build, cross-built on Debian with cmake/mingw-w64-x86_64.cmake (scripts/test-windows
# builds it in build-windows/ and runs its tests under Wine).
#
# Every executable is linked statically: karvo.exe and karvo-board.exe need no DLL beyond
# Windows' own, and the test programs run under Wine without the compiler's DLLs at hand.
add_link_options(-static)
# windows.h without its rarely used parts and without the min and max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

if(KARVO_TESTS)
  # GoogleTest from its sources (Debian's googletest package): libgtest-dev is built for the
  # build machine only. Its own warnings are its authors' business.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# The test sources that are left out of the Windows test programs, each for what it needs of
# POSIX; tests/CMakeLists.txt takes them out of every karvo_test. The whole-run tests of
# tests/e2e run on Linux against karvo.exe under Wine instead (scripts/test-windows).
set(KARVO_POSIX_ONLY_TESTS
)
