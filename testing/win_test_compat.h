// Put in front of every test program of the Windows build (-include): the POSIX calls that the
// tests use and the mingw-w64 runtime lacks.
#pragma once

#ifdef _WIN32
#include <direct.h>

#include <cerrno>
#include <cstring>
#include <random>

// Replaces the trailing XXXXXX of tmpl by random letters and makes that directory.
inline char* mkdtemp(char* tmpl) {
  const size_t n = std::strlen(tmpl);
  if (n < 6 || std::strcmp(tmpl + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static std::mt19937 rng{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) tmpl[i] = kLetters[rng() % (sizeof kLetters - 1)];
    if (_mkdir(tmpl) == 0) return tmpl;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Windows has no FIFOs; the tests that make one are skipped there (cmake/windows.cmake).
template <class Char>
inline int mkfifo(const Char*, int) {
  errno = ENOSYS;
  return -1;
}
#endif
