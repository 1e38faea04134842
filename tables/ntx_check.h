// Checking an index file against its table's records, for doktool check and the tests: every
// rule of tables/ntx_format.h and every record's key, reported as lines instead of faults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "tables/field.h"

namespace dok {

// Outcome of a full check of an index against its table's records.
struct NtxCheckReport {
  std::vector<std::string> problems;  // one line each; empty when the index is sound
  uint64_t keys = 0;
  size_t depth = 0;
  size_t pages = 0;  // key pages in the tree
};

// Reads record recno (1-based) of the table into *image; false when it cannot (the table has
// raised its fault already).
using RecordReader = std::function<bool(uint32_t recno, std::string* image)>;
// Verifies the index file against the table's records (the key each record carries now):
// header rules; every page's structure and key count (root 0..m, an inner root at least 1,
// other pages m/2..m); leaves at one depth; keys in collation order across the tree; each
// record's key present exactly once with its record number; no page reached twice; the free
// list free of cycles and of tree pages. Reads through fs only; raises no faults.
NtxCheckReport check_ntx(FileSystem& fs, const std::string& name, const FieldList& fields,
                         uint32_t record_count, const RecordReader& read);
// The same on a file already open; fname names it in the report.
NtxCheckReport check_ntx_file(File& file, const std::string& fname, const FieldList& fields,
                              uint32_t record_count, const RecordReader& read);

}  // namespace dok
