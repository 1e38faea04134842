// The colour settings file "farben.mem": named values in the variable file format, restored
// additively into the run state at start-up. We only ever read it.
//
// Layout (little-endian): records of a 32-byte header and a value, then one byte 0x1A.
//
//   header offset  size  field
//   0              11    name, upper case, NUL-padded; byte 10 always NUL (read up to 10)
//   11             1     type letter with bit 7 set: 0xC3 C, 0xCE N, 0xC4 D, 0xCC L, 0xD4 T
//   12             4     reserved
//   16             1     C: low byte of the value length   N: width   D, L, T: 1
//   17             1     C: high byte of the value length  N: decimals D, L, T: 0
//   18             14    reserved
//
//   value  C: length bytes, the text and a NUL (the length counts the NUL)
//          N: IEEE double   D: double holding the day number (0 the empty date)
//          L: one byte, 0 false   T: double, day number plus the fraction of the day
//
// Reading stops when fewer than 32 bytes are left for a header, so the closing 0x1A, or its
// absence, does not matter. A value cut short by the end of the file is dropped. A record of an
// unknown type is skipped without reading a value: the next 32 bytes are the next header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/fault.h"
#include "fs/file_system.h"

namespace dok {

struct MemValue {
  std::string name;  // as stored (the restore compares names case-blind)
  char type = 'L';   // 'C', 'N', 'D', 'L' or 'T'
  std::string text;
  double number = 0;   // N
  int width = 0;       // N: digits before the point, for later formatting
  int decimals = 0;    // N: digits after it
  int32_t date = 0;    // D and T: day number, 0 the empty date
  int32_t millis = 0;  // T: milliseconds since midnight
  bool logical = false;
};

// Reads up to n bytes into buf; returns the count (less only at the end).
using MemSource = std::function<size_t(char* buf, size_t n)>;

// Hands each record that reads whole to sink, in file order. Memory is bounded by one record
// (a text value is at most 65535 bytes), whatever the file's size.
void read_mem_records(const MemSource& source, const std::function<void(MemValue&&)>& sink);
void read_mem_records(std::string_view bytes, const std::function<void(MemValue&&)>& sink);

// The additive restore of "NAME.mem" (".mem" added). An open that fails raises BASE/2005
// "Open error" with the name as passed, the OS code, retry and default allowed; retry opens
// again, default returns false. A file in use or refused (32) is settled here without a fault:
// false, and the run keeps its colours. Returns true when the file was read.
bool restore_mem_file(FileSystem& fs, FaultHandler& faults, const std::string& name,
                      const std::function<void(MemValue&&)>& sink);

}  // namespace dok
