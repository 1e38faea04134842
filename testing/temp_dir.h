// A scratch directory for a test, benchmark or fuzz run: fresh and empty, under the system's
// temporary directory, gone with everything in it when the object goes.
//
//   TempDir dir("dok-log-");
//   auto fs = make_native_file_system(dir.str());
//   std::ofstream(dir / "in.txt") << "...";
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dok::testing {

class TempDir {
 public:
  // Makes prefix + six random letters under std::filesystem::temp_directory_path() (TMPDIR on
  // POSIX). The name is new: an existing directory is never taken over. Throws
  // std::filesystem::filesystem_error when no directory can be made.
  explicit TempDir(std::string_view prefix = "dok-");
  // Removes the directory, read-only files and folders in it included (Windows erases none of
  // those, whoever asks). Errors are ignored: a test's result does not hang on its clean-up.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of an entry; name is UTF-8 bytes on every platform.
  std::filesystem::path operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The bytes of the file at p; "" when it can't be read.
std::string read_file(const std::filesystem::path& p);
// Writes bytes to the file at p, replacing what it held; false when that failed.
bool write_file(const std::filesystem::path& p, std::string_view bytes);

// Removes dir and everything below it, read-only entries included; ignores errors.
void remove_tree(const std::filesystem::path& dir);

// The path of UTF-8 bytes, on every platform (a plain std::string is the native narrow code
// page on Windows).
std::filesystem::path utf8_path(std::string_view bytes);

}  // namespace dok::testing
