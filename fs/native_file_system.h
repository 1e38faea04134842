// The FileSystem of the platform the program was built for: the POSIX one on Linux
// (fs/posix_file_system.cpp), the Windows one on Windows (fs/win_file_system.cpp).
// Programs and tests that work on the real disk take theirs from here.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_system.h"

namespace dok {

#ifdef _WIN32
// The real disk through the Windows API (fs/win_file_system.cpp). Relative names are taken
// from base_dir ("." for the current directory).
std::unique_ptr<FileSystem> make_win_file_system(std::string base_dir = ".");
#endif

// Makes the directory path and the directories above it that are missing, on the real disk (for
// a tool that makes a directory before it works in it). The OS code: os::kOk also when it was
// there already.
int make_directories(const std::string& path);

// The directory the running program's file is in (Linux: /proc/self/exe; Windows: the module's
// file name), as the file system takes names (UTF-8); "" when the system does not tell.
std::string program_directory();

// path made absolute against the current directory (an absolute path stays as it is; on
// Windows also a path with a drive); "" when the current directory can't be told.
std::string absolute_path(const std::string& path);

// The program's arguments as the file system takes names (UTF-8): argv itself on Linux; on
// Windows the command line as the system holds it (UTF-16), not argv's ANSI code page, so a
// file name with letters outside that code page arrives whole. The program's name first.
std::vector<std::string> program_arguments(int argc, const char* const* argv);

inline std::unique_ptr<FileSystem> make_native_file_system(std::string base_dir = ".") {
#ifdef _WIN32
  return make_win_file_system(std::move(base_dir));
#else
  return make_posix_file_system(std::move(base_dir));
#endif
}

}  // namespace dok
