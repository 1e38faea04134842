// The log writer: appends one line at a time to a text file with FileSystem::append, so that
// each line is in the file when its call returns (and survives a run that ends abnormally)
// while others may read the file and open it for writing. The native file systems keep the
// log open between lines instead of opening and closing it for each (see append). Lines are
// the bytes of the text as held (code page 858) plus CR LF; nothing is added or converted.
// Failures are quiet: the result says so, nothing is raised.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fs/file_system.h"

namespace dok {

// The import run's log file in the current directory.
inline constexpr const char* kLogFileName = "vestrin.log";

// A file open for appending; an empty handle stands for the failed open (-1).
struct AppendHandle {
  std::unique_ptr<File> file;
  uint64_t position = 0;  // where the next write goes: the end of the file at open
  explicit operator bool() const { return file != nullptr; }
};

// Opens fileName for writing at its end. A missing file is created, held exclusively while
// open; an existing one is opened without denying other readers or writers. An empty handle
// when either fails (read-only, locked, a directory of that name, no room for a new file).
AppendHandle OPEN_APPEND(FileSystem& fs, const std::string& fileName);
// Writes text + CR LF at the handle's position in one write; true when all of it was written.
// An empty handle writes nothing and gives false; after a short write the bytes that made it
// stay in the file.
bool WRITE_TEXT(AppendHandle& handle, std::string_view text);
// Appends text + CR LF to fileName in one write at its end (a missing file is created, held
// exclusively for that line). True when the whole line was written.
bool LOGGING(FileSystem& fs, std::string_view text, const std::string& fileName);
// When b_debug is set, appends the trace line "Debug: >" + text + "<" to the log file; otherwise
// touches nothing. Always 0.
int DEBUGGING(FileSystem& fs, std::string_view text, bool b_debug);

}  // namespace dok
