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
// line end. A read that fails counts as reading nothing and so ends the file. Memory does not
// grow with the file or its lines.
#pragma once

#include <cstdint>
#include <string>

#include "tables/context.h"
#include "tables/dbf.h"

namespace dok {

namespace sdf {
constexpr size_t kBufferSize = 8192;
constexpr const char* kSubsystem = "SDF";  // the text driver's name in fault reports
constexpr int kSubOpen = 1001;
}  // namespace sdf

// Appends one record per line of the text file "name" (".txt" added when it has no extension)
// to target, which is left on the last appended record. The file is opened shared for reading;
// when it can't be, 21/1001 is raised with the OS code and the file name (retry offered) and
// nothing is appended. Returns false when the file could not be opened; *appended (optional)
// receives the number of records appended.
bool append_from_text(TableEnv& env, DbfTable& target, const std::string& name,
                      uint64_t* appended = nullptr);

}  // namespace dok
