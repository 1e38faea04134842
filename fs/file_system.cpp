// What every FileSystem does with the operations it has: the one-call append of a line.
#include "fs/file_system.h"

#include "fs/names.h"

namespace dok {

int FileSystem::sync_directory_of(const std::string& name) {
  return sync_directory(std::string(names::directory(name)));
}

int FileSystem::open_for_append(const std::string& name, std::unique_ptr<File>* out,
                                bool* created) {
  *created = false;
  // The file is there for every call but the first: the open is the test.
  int rc = open(name, OpenMode::kSharedReadWrite, out);
  if (rc == os::kFileNotFound) {
    rc = create_new(name, OpenMode::kExclusiveReadWrite, out);
    *created = rc == os::kOk;
    // A file that appeared since the open is appended to, never cut.
    if (rc == os::kFileExists) rc = open(name, OpenMode::kSharedReadWrite, out);
  }
  if (rc == os::kOk && !*out) rc = os::kInvalidHandle;
  if (rc != os::kOk) out->reset();
  return rc;
}

int FileSystem::write_at_end(File& file, const void* data, size_t n) {
  uint64_t end = 0;
  const int rc = file.size(&end);
  return rc != os::kOk ? rc : file.write_at(end, data, n);
}

int FileSystem::append_opening(const std::string& name, const void* data, size_t n,
                               std::unique_ptr<File>* kept) {
  kept->reset();
  std::unique_ptr<File> file;
  bool created = false;
  int rc = open_for_append(name, &file, &created);
  if (rc != os::kOk) return rc;
  rc = write_at_end(*file, data, n);
  if (created) {
    // Created exclusively for this one line, which is in the file whatever the close says.
    (void)file->close();
  } else {
    *kept = std::move(file);
  }
  return rc;
}

int FileSystem::append(const std::string& name, const void* data, size_t n) {
  std::unique_ptr<File> kept;
  const int rc = append_opening(name, data, n, &kept);
  if (kept) (void)kept->close();  // the line is in the file whatever the close says
  return rc;
}

}  // namespace dok
