// DBT memo files: the texts of a table's memo fields, beside the table ("dok.dbt" for
// "dok.dbf"). The table's M field holds only the number of the memo's first block.
//
// Layout: blocks of 512 bytes, block n at offset n * 512, whatever the header says.
//   block 0 (header):
//     off  width  meaning
//       0    4    next free block, little-endian: the block after the last memo written
//       4  508    not interpreted; written back exactly as read
//     (a file we create has 512 in bytes 4..7, our signature from byte 8, zeros after it)
//   a memo: its bytes from the start of its first block, then 0x1A 0x1A. L bytes take
//     L / 512 + 1 blocks; bytes after the terminator up to the block end are not written.
//
// Reading takes the bytes up to the first 0x1A (or the end of the file). Writing always goes to
// the next free block, then the header is rewritten; blocks of replaced memos are never reused,
// so the file only grows. The next-free value is read from the file at every write, never
// cached.
//
// Faults (subsystem "DBFNTX", file name of the memo file):
//   21/1002 missing or refused when the table opens (retry; the table does not open)
//   23/1010 header or memo unreadable      24/1011 memo or header not written
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/context.h"

namespace dok {

namespace dbt {
constexpr uint32_t kBlockSize = 512;
constexpr char kTerminator = 0x1A;
// "dok.dbf" -> "dok.dbt" (also for a name without extension).
std::string memo_name_for(const std::string& table_name);
}  // namespace dbt

class DbtFile {
 public:
  // Opens the memo file with the table's mode; null after a fault the handler did not retry.
  static std::unique_ptr<DbtFile> open(TableEnv& env, const std::string& name, bool read_only);
  // Creates (replaces) an empty memo file: header only, next free block 1.
  static std::unique_ptr<DbtFile> create(TableEnv& env, const std::string& name);

  const std::string& file_name() const { return name_; }

  // The text of the memo starting at block (block 0 gives ""). A block past the end of the
  // file gives "", a memo without terminator runs to the end of the file. *ok false after a
  // read fault.
  std::string read(uint32_t block, bool* ok = nullptr);
  // Stores text at the next free block and returns that block; 0 for the empty text (nothing
  // written) and after a fault.
  uint32_t write(std::string_view text);

  bool flush();
  void close();

 private:
  DbtFile(TableEnv& env, std::string name, std::unique_ptr<File> file);
  void raise(int gen, int sub, int os_code);

  TableEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
};

}  // namespace dok
