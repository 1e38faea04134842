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
// Reading takes the bytes up to the first 0x1A; a memo that has none before the end of the file
// or within kMaxMemoLength bytes is damage. Writing always goes to the next free block (never
// below the end of the file), then the header's next free block (bytes 0..3) is rewritten;
// blocks of replaced memos are never reused, so the file only grows. Header and file size are
// read when the first memo is written and then kept up to date by our own writes (the file is
// held exclusively, nobody else moves them); after a failed read or write they are read afresh.
//
// Faults (subsystem "DBFNTX", file name of the memo file):
//   21/1002 missing or refused when the table opens (retry; the table does not open)
//   23/1010 header or memo unreadable      24/1011 memo or header not written
//   32/1012 a memo past the end of the file, without end mark, or longer than kMaxMemoLength
//   34/1021 a text longer than kMaxMemoLength to store
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/table_env.h"

namespace dok {

namespace dbt {
constexpr uint32_t kBlockSize = 512;
constexpr char kTerminator = 0x1A;
// The most one memo may hold. A DOK memo is a few lines: the announcement and about 40 bytes
// per call sign that gave the DOK out, so even thousands of call signs stay far below 64 KiB.
// 1 MiB leaves ample room above that while keeping a damaged file (a memo without its end
// mark with 100 MB behind it) from being read whole into memory and written back.
constexpr uint32_t kMaxMemoLength = 1024 * 1024;
// Blocks a memo file of file_size bytes fills: the block after the last memo in it, the one
// the header's next free block should not be below.
uint64_t end_block(uint64_t file_size);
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
  // file, a memo that reaches the end of the file without its end mark, and one longer than
  // kMaxMemoLength are damage: 32/1012 and "". *ok false after a fault.
  std::string read(uint32_t block, bool* ok = nullptr);
  // Stores text at the next free block, or at the end of the file when the header's next free
  // block lies below it, and returns that block; 0 for the empty text (nothing written) and
  // after a fault (a text longer than kMaxMemoLength is 34/1021, nothing written).
  uint32_t write(std::string_view text);
  // What is wrong with the header, for a checker ("" when nothing): a next free block below
  // the end of the file, where blocks beyond it may hold memos.
  std::string check();

  [[nodiscard]] bool flush();
  void close();

 private:
  DbtFile(TableEnv& env, std::string name, std::unique_ptr<File> file);
  void raise(gen::Code gen_code, int sub, int os_code);
  [[nodiscard]] bool read_state(uint32_t* next_free, uint64_t* end);
  [[nodiscard]] bool load_write_state();

  // For writing: the header block as in the file and the file's size; header_ is empty until
  // loaded.
  std::string header_;
  uint64_t size_ = 0;

  TableEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
};

}  // namespace dok
