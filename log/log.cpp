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

namespace {

// The bytes of the line being written, kept from line to line: writing one allocates nothing.
std::string& line_buffer() {
  thread_local std::string line;
  return line;
}

// Writes line, CR LF included, at the handle's position in one write.
bool write_line(AppendHandle& handle, std::string_view line) {
  if (!handle) return false;
  if (handle.file->write_at(handle.position, line.data(), line.size()) != os::kOk) return false;
  handle.position += line.size();
  return true;
}

// Appends line, CR LF included, to fileName in one write.
bool append_line(FileSystem& fs, std::string_view line, const std::string& fileName) {
  return fs.append(fileName, line.data(), line.size()) == os::kOk;
}

}  // namespace

bool WRITE_TEXT(AppendHandle& handle, std::string_view text) {
  if (!handle) return false;
  std::string& line = line_buffer();
  line.assign(text).append("\r\n");
  return write_line(handle, line);
}

bool LOGGING(FileSystem& fs, std::string_view text, const std::string& fileName) {
  std::string& line = line_buffer();
  line.assign(text).append("\r\n");
  return append_line(fs, line, fileName);
}

int DEBUGGING(FileSystem& fs, std::string_view text, bool b_debug) {
  if (b_debug) {
    static const std::string kName = kLogFileName;
    std::string& line = line_buffer();
    line.assign("Debug: >").append(text).append("<\r\n");
    append_line(fs, line, kName);
  }
  return 0;
}

}  // namespace dok
