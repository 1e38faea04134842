// Loading a text file into a table line by line (system data format): each line becomes one
// record whose bytes after the deletion flag are the line cut to the record width and padded
// with blanks; with several fields the line is cut into consecutive columns of their widths.
//
// Lines: CR, LF, CR LF and LF CR each end one line; CR CR and LF LF end two (an empty line
// between). 0x1A is dropped wherever it stands. Every other byte is kept as it is: no code page
// translation, tabs, NULs and a byte-order mark included. A last line without a line end still
// makes a record when it holds a byte.
//
// Reading: sequential blocks into an 8192-byte buffer. Before each byte is taken, when fewer
// than 3 bytes remain unread and the last read filled the buffer completely, the rest moves to
// the front and the buffer is filled up behind it, so a CR LF split over two reads stays one
// line end. A read that fails is a read fault (23/1010 with the OS code, retry and default
// offered): retry reads again from where it failed, default ends the loading there, the records
// appended so far staying. Memory does not grow with the file or its lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tables/dbf.h"
#include "tables/table_env.h"

namespace dok {

namespace sdf {
constexpr size_t kBufferSize = 8192;
constexpr const char* kSubsystem = "SDF";  // the text driver's name in fault reports
constexpr int kSubOpen = 1001;
constexpr int kSubRead = 1010;
}  // namespace sdf

// The name the loader reads for name: ".txt" added when it has no extension.
std::string text_file_name(const std::string& name);

// Opens the text file (text_file_name(name)) shared for reading; when it can't be, raises
// 21/1001 with the OS code and the file name, retry and default offered, and asks again on
// retry. Null when it was given up. admit, when given, is asked first with the file name and
// may refuse it with an OS code of its own (raised the same way).
std::unique_ptr<File> open_text_file(
    TableEnv& env, const std::string& name,
    const std::function<int(const std::string& file_name)>& admit = {});

// What a caller sees of each line before it is stored, when it must judge lines whole: the
// loader keeps up to `keep` bytes of every line (at least the record width) and hands them to
// `line` with `longer` set when the line held more; `line` puts the bytes to store into *image,
// which the loader then cuts to the record width and pads with blanks as it does a line.
struct LineHook {
  size_t keep = 0;
  std::function<void(std::string_view line, bool longer, std::string* image)> line;
};

// Appends one record per line of the text file "name" (".txt" added when it has no extension)
// to target, which is left on the last appended record. The file is opened shared for reading;
// when it can't be, 21/1001 is raised with the OS code and the file name (retry offered) and
// nothing is appended. Returns false when the file could not be opened; *appended (optional)
// receives the number of records appended.
[[nodiscard]] bool append_from_text(TableEnv& env, DbfTable& target, const std::string& name,
                                    uint64_t* appended = nullptr);
// The same from a text file already open (read from its start); file_name is the name its
// faults report. The file is closed on return. hook, when given, sees every line first.
void append_from_text(TableEnv& env, DbfTable& target, File& file, const std::string& file_name,
                      uint64_t* appended = nullptr, const LineHook* hook = nullptr);

}  // namespace dok
