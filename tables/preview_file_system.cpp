#include "tables/preview_file_system.h"

#include "fs/names.h"

namespace dok {
namespace {

// The table's files that are copied, then the one only the run makes.
constexpr const char* kCopied[] = {".dbf", ".dbt", ".ntx"};
constexpr const char* kMapped[] = {".dbf", ".dbt", ".ntx", ".ntx.tmp"};

// The bytes copied at a time.
constexpr size_t kChunk = 1 << 20;

}  // namespace

std::string PreviewFileSystem::copy_name(const std::string& table, const std::string& ext) {
  return table + ".preview" + ext;
}

std::string PreviewFileSystem::mapped(const std::string& name) const {
  if (table_.empty()) return name;
  for (const char* ext : kMapped) {
    if (names::same(name, table_ + ext)) return copy_name(table_, ext);
  }
  return name;
}

int PreviewFileSystem::copy(File& original, const std::string& to) {
  std::unique_ptr<File> out;
  if (const int rc = disk_.create(to, &out); rc != os::kOk) return rc;
  std::string chunk(kChunk, '\0');
  for (uint64_t at = 0;;) {
    size_t got = 0;
    if (const int rc = original.read_at(at, chunk.data(), chunk.size(), &got); rc != os::kOk)
      return rc;
    if (got == 0) break;
    if (const int rc = out->write_at(at, chunk.data(), got); rc != os::kOk) return rc;
    at += got;
  }
  return out->close();
}

bool PreviewFileSystem::begin(const std::string& table, PreviewProblem* problem) {
  end();
  std::vector<std::unique_ptr<File>> held;
  auto fail = [&](const std::string& file, int rc, bool original) {
    *problem = {file, rc, original};
    remove_copies(table);
    return false;
  };
  for (const char* ext : kCopied) {
    const std::string name = table + ext;
    const std::string to = copy_name(table, ext);
    if (!disk_.exists(name)) {
      const int rc = disk_.erase(to);  // a stale copy must not stand in for a missing file
      if (rc != os::kOk && rc != os::kFileNotFound) return fail(to, rc, false);
      continue;
    }
    std::unique_ptr<File> original;
    if (const int rc = disk_.open(name, OpenMode::kExclusiveReadWrite, &original); rc != os::kOk)
      return fail(name, rc, true);
    if (const int rc = copy(*original, to); rc != os::kOk) {
      (void)disk_.erase(to);
      return fail(to, rc, false);
    }
    held.push_back(std::move(original));
  }
  const std::string building = copy_name(table, ".ntx.tmp");
  if (const int rc = disk_.erase(building); rc != os::kOk && rc != os::kFileNotFound)
    return fail(building, rc, false);
  held_ = std::move(held);
  table_ = table;
  return true;
}

void PreviewFileSystem::remove_copies(const std::string& table) {
  for (const char* ext : kMapped) (void)disk_.erase(copy_name(table, ext));
}

void PreviewFileSystem::end() {
  if (!table_.empty()) remove_copies(table_);
  table_.clear();
  held_.clear();
}

}  // namespace dok
