#include "log/log.h"

#include <string>

namespace dok {

AppendHandle OPEN_APPEND(FileSystem& fs, const std::string& fileName) {
  AppendHandle h;
  // The file is there for every line but the first: the open is the test.
  int rc = fs.open(fileName, OpenMode::kSharedReadWrite, &h.file);
  if (rc == os::kFileNotFound) {
    rc = fs.create_new(fileName, OpenMode::kExclusiveReadWrite, &h.file);
    // A file that appeared since the open is appended to, never cut.
    if (rc == os::kFileExists) rc = fs.open(fileName, OpenMode::kSharedReadWrite, &h.file);
  }
  if (rc != os::kOk || !h.file) return {};
  if (h.file->size(&h.position) != os::kOk) return {};
  return h;
}

bool WRITE_TEXT(AppendHandle& handle, std::string_view text) {
  if (!handle) return false;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line += "\r\n";
  if (handle.file->write_at(handle.position, line.data(), line.size()) != os::kOk) return false;
  handle.position += line.size();
  return true;
}

bool LOGGING(FileSystem& fs, std::string_view text, const std::string& fileName) {
  AppendHandle h = OPEN_APPEND(fs, fileName);
  const bool ok = WRITE_TEXT(h, text);
  if (h) h.file->close();
  return ok;
}

int DEBUGGING(FileSystem& fs, std::string_view text, bool b_debug) {
  if (b_debug) {
    std::string line = "Debug: >";
    line.append(text);
    line += '<';
    LOGGING(fs, line, kLogFileName);
  }
  return 0;
}

}  // namespace dok
