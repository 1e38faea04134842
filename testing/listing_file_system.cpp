/*
 * Serves one listing from memory: add_file() collects the entries that list() copies out.
 */
#include "testing/listing_file_system.h"

namespace dok::testing {

void ListingFileSystem::add_file(const std::string& name) {
  DirEntry e;
  e.name = name;
  e.regular = true;
  e.hidden = !name.empty() && name[0] == '.';
  entries.push_back(e);
}

int ListingFileSystem::list(const std::string& dir, std::vector<DirEntry>* out) {
  // Emptied first, so a failed call leaves no old entries behind.
  out->clear();
  if (!dir.empty()) return os::kPathNotFound;
  *out = entries;
  return list_result;
}

}  // namespace dok::testing
