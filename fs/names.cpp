/*
 * Splits and compares file names purely as text, without asking the disk. The stem and the
 * extension are cut at the same dot, so joined together they give the name back. The string views
 * returned point into the caller's characters and must not outlive them.
 */
#include "fs/names.h"

namespace dok::names {
namespace {

// Where the extension starts, or npos.
size_t extension_start(std::string_view name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return dot;
  const size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a directory: in "dir.x/dok" the dot is at 3 and the
  // slash at 5, giving npos.
  return slash == std::string_view::npos || dot > slash ? dot : std::string_view::npos;
}

unsigned char ascii_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view extension(std::string_view name) {
  const size_t dot = extension_start(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view stem(std::string_view name) {
  // Without an extension the count is npos, which substr clamps to the whole name.
  return name.substr(0, extension_start(name));
}

std::string_view base(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view directory(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
}

std::string with_extension(std::string_view name, std::string_view ext) {
  std::string out(stem(name));
  out += ext;
  return out;
}

std::string with_default_extension(std::string_view name, std::string_view ext) {
  // "dok." has the extension ".", which is not empty, so it stays unchanged.
  return extension(name).empty() ? with_extension(name, ext) : std::string(name);
}

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (ascii_lower(x) != ascii_lower(y)) return false;
  }
  return true;
}

bool has_extension(std::string_view name, std::string_view ext) {
  return same(extension(name), ext);
}

}  // namespace dok::names
