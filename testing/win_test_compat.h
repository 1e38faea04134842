// Put in front of every test program of the Windows build (-include): the POSIX calls that the
// tests use and the mingw-w64 runtime lacks.
#pragma once

#ifdef _WIN32
#include <cerrno>

// Windows has no FIFOs; the tests that make one are skipped there (cmake/windows.cmake).
template <class Char>
inline int mkfifo(const Char*, int) {
  errno = ENOSYS;
  return -1;
}
#endif
