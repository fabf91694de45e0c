# Cross-building KARVO for 64-bit Windows on Debian, with the MinGW-w64 compilers of the POSIX
# thread model (g++-mingw-w64-x86-64-posix: std::thread and the GoogleTest build need it).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The test programs are Windows programs too: CTest runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KARVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KARVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KARVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KARVO_MINGW}-windres)
set(CMAKE_STRIP ${KARVO_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_AR ${KARVO_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KARVO_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KARVO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KARVO_WINE wine)
if(KARVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KARVO_WINE})
endif()
