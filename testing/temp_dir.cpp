/*
 * Makes a randomly named directory under the system's temporary one and removes it with the
 * object's end, beside helpers for whole files and trees. The destructor relies on remove_tree(),
 * which collects errors in an error_code instead of throwing them.
 */
#include "testing/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace dok::testing {

namespace stdfs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 rng(seed());
  const stdfs::path base = stdfs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    std::string name(prefix);
    // The array's size counts its closing NUL, hence the minus one.
    for (int i = 0; i < 6; ++i) name += kLetters[rng() % (sizeof kLetters - 1)];
    std::error_code ec;
    // create_directory is false for a name that exists: someone else's, never reused.
    if (stdfs::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
    // A taken name leaves ec clear and is tried again, up to 101 names in all; a real error throws
    // at once.
    if (ec || attempt == 100)
      throw stdfs::filesystem_error("cannot make a temporary directory", base / name, ec);
  }
}

TempDir::~TempDir() {
  remove_tree(path_);
}

stdfs::path TempDir::operator/(std::string_view name) const {
  return path_ / utf8_path(name);
}

std::string read_file(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const stdfs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that a failure to flush the last bytes counts too.
  out.close();
  return !out.fail();
}

void remove_tree(const stdfs::path& dir) {
  std::error_code ec;
  if (dir.empty() || !stdfs::exists(stdfs::symlink_status(dir, ec))) return;
  stdfs::permissions(dir, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
  // The iterator enters a directory only on the next increment, after the loop has added the
  // owner's rights to it, so one that was locked can still be walked and emptied.
  for (auto it = stdfs::recursive_directory_iterator(dir, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const auto st = it->symlink_status(ec);
    if (stdfs::is_symlink(st)) continue;  // never change what a link points at
    stdfs::permissions(
        it->path(), stdfs::is_directory(st) ? stdfs::perms::owner_all : stdfs::perms::owner_write,
        stdfs::perm_options::add, ec);
  }
  stdfs::remove_all(dir, ec);
}

stdfs::path utf8_path(std::string_view bytes) {
  // A char8_t string is taken as UTF-8 on every platform; plain chars would be read in the native
  // narrow encoding.
  return stdfs::path(std::u8string(bytes.begin(), bytes.end()));
}

}  // namespace dok::testing
