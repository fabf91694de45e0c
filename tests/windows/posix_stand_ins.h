// Included first in every test source of the Windows build (tests/CMakeLists.txt), so that the
// tests written against POSIX compile unchanged where Windows has the same thing under another
// form. What Windows does not have at all fails, and the tests that need it are left out by name
// (cmake/windows.cmake).
#pragma once

// off_t of 64 bits for ftruncate and lseek, as on Linux.
#define _FILE_OFFSET_BITS 64

#ifdef __cplusplus

#include <errno.h>
#include <io.h>
#include <signal.h>
#include <sys/stat.h>

// A directory's mode bits mean nothing on Windows.
inline int mkdir(const char* path, int) {
  return ::mkdir(path);
}

// The stop signals by their POSIX numbers: the tests' env takes them as numbers only.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif

// Symbolic links need a privilege on Windows, and FIFOs do not exist.
inline int symlink(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}

#endif
