// DBF table files: the tables every program of the station log shares, so every byte below is
// fixed and what we write must read back the same in the other programs.
//
// File layout, no gaps:
//   header (32 bytes) | field descriptors (32 bytes each) | 0x0D 0x00 | records | 0x1A
//
// Header, little-endian:
//   off  width  meaning
//     0    1    version: 0x03 no memo, 0x83 with a DBT memo file (accepted: see kAcceptedVersions)
//     1    3    date of last update: year - 1900, month, day
//     4    4    record count (kept in step with every append; on open the count comes from
//                the file size, header_count() gives the one written here)
//     8    2    header length = 32 + 32 * fields + 2; records start here
//    10    2    record length = 1 + sum of widths (recomputed from the descriptors on open)
//    12   16    reserved: 0 when created, else kept as read
//    28    1    table flags: bit 0 kept as read, other bits written 0
//    29    1    code page mark: 0 when created, else kept as read
//    30    2    reserved: 0 when created, else kept as read
//
// Field descriptor:
//   off  width  meaning
//     0   11    name, up to 10 characters, upper case, 0x00-filled (byte 10 always 0x00)
//    11    1    type letter: C N D L M (others are accepted on open, see kAcceptedTypes)
//    12    4    reserved, 0
//    16    1    width; for C the low byte of the width
//    17    1    decimals for N; for C the high byte of the width (so C may be 1..65535 wide)
//    18   14    flags, auto-increment counter and step, reserved: all 0
//
// Record: byte 0 is the deletion flag (0x20 live, 0x2A '*' deleted), then the fields in
// descriptor order, the first at offset 1. Field encodings:
//   C  the bytes, blank-padded to the width
//   N  decimal text right-aligned with leading blanks ("  0"); all blanks read as 0; too wide a
//      number is stored as '*' in every byte and raises a data-width fault
//   D  "YYYYMMDD", or eight blanks for the empty date; digits that make no date read as empty
//   L  'T' or 'F'; reads true for T t Y y, false for anything else (a fresh blank included)
//   M  the memo's first block as right-aligned decimal text, ten blanks for no memo
// A blank record is 0x20 in every byte.
//
// Worked example: tempsatz.dbf (one field SATZ_INHAL C 256) freshly created is 67 bytes:
//   03 YY MM DD | 00000000 | 42 00 | 01 01 | 20 x 00 | "SATZ_INHAL" 00 'C' 00000000 00 01 00 ...
//   | 0D 00 | 1A
//
// When things are written, in an order that leaves a readable table whenever the run stops:
//   - a record is read from the file the first time a value of it is asked for after positioning
//     (with the records behind it, up to 64 KiB, kept for the reads that follow);
//   - a changed record is written once, whole, when it is left (go to, skip, append, close);
//     its memo is already in the memo file by then (tables/dbt.h);
//   - an appended record goes out with the 0x1A end mark behind it in one write, then the order
//     (index) is told, and only then is the header rewritten (date, count): the header count
//     never covers a record whose key is not in the index. One file longer than
//     header length + count * record length + 1 is therefore the mark of an append that was
//     interrupted (interrupted_append()); cut_to_header_count() takes it back;
//   - should the order fail to take a record, the header stays at the count it last announced
//     and close leaves the records behind it in place, so the next run sees that mark;
//   - after appends, close rewrites the header once more, puts 0x1A after the last record and
//     cuts the file there. Changing, deleting or recalling existing records leaves header and
//     file size alone.
//
// Faults (subsystem "DBFNTX", handed to TableEnv::faults):
//   21/1001 open refused or missing (retry)       20/1004 create failed (retry)
//   23/1010 short read                            24/1011 failed or short write
//   32/1012 bad version byte, descriptors, type; opened for writing, a header that does not
//           add up (see layout_adds_up)              33/1020 value of the wrong kind (skipped)
//   34/1021 number too wide, table too wide       39/1025 write to a read-only table
//   and the memo faults of tables/dbt.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/little_endian.h"
#include "tables/table_env.h"
#include "tables/field.h"
#include "tables/record_order.h"
#include "tables/value.h"

namespace dok {

class DbtFile;

namespace dbf {
constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0x83;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEofMark = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr uint32_t kMaxLength = 65535;  // header and record length are 16-bit
constexpr size_t kMaxNameLength = 10;
constexpr const char* kSubsystem = "DBFNTX";

// Subcodes of the driver's faults.
constexpr int kSubOpen = 1001;
constexpr int kSubOpenMemo = 1002;
constexpr int kSubCreate = 1004;
constexpr int kSubRead = 1010;
constexpr int kSubWrite = 1011;
constexpr int kSubCorrupt = 1012;
constexpr int kSubArgument = 1014;
constexpr int kSubDataType = 1020;
constexpr int kSubDataWidth = 1021;
constexpr int kSubReadOnly = 1025;

bool accepted_version(uint8_t v);
bool accepted_type(char t);
// "dok" -> "dok.dbf"; a name with an extension stays as it is.
std::string with_default_extension(const std::string& name, const char* ext);

// Normalises a field for creation: name stripped of leading blanks, upper-cased and cut to 10,
// type upper-cased, widths by type (D 8 unless 3 or 4, L 1, M 10). False when the type is not
// one a table can be created with, or an N field is 256 or more wide.
bool normalise_field(FieldDesc* f);

// The header fields are little-endian; these are the one helper of base/, by the names callers
// of the table code know them.
using dok::get_le16;
using dok::get_le32;
using dok::put_le16;
using dok::put_le32;

}  // namespace dbf

// One open table with its current record (and its memo file when it has memo fields).
//
// Positions: records 1..record_count(), and the end position record_count() + 1, where eof() is
// true and every field reads blank. Operations never throw on their own; a failure becomes a
// fault handed to env.faults, whose RunQuit (the user's Quit) propagates. The destructor closes
// the table without raising faults.
class DbfTable {
 public:
  struct OpenOptions {
    bool read_only = false;  // opened shared for reading; writes raise 39/1025
  };

  // Creates the file (replacing an existing one) with the given fields, already normalised by
  // dbf::normalise_field, and opens it exclusively at the top. A table with M fields gets a new
  // memo file beside it. Returns null when the creation failed (fault raised, the handler did
  // not retry).
  static std::unique_ptr<DbfTable> create(TableEnv& env, const std::string& name,
                                          const FieldList& fields);
  // Opens "name" (".dbf" added when it has no extension) with its memo file, at the top.
  // Returns null when the open failed (fault raised, the handler did not retry).
  static std::unique_ptr<DbfTable> open(TableEnv& env, const std::string& name,
                                        OpenOptions options);
  static std::unique_ptr<DbfTable> open(TableEnv& env, const std::string& name) {
    return open(env, name, OpenOptions{});
  }

  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Writes the current record if changed, rewrites the header after appends, closes the order
  // and the files. Returns false when something could not be written (a fault was raised).
  bool close();
  // Writes out now what close would write (the current record if changed, the header after
  // appends) and stays open where it is, so nothing the run changed waits in memory while the
  // program waits for a user. No sync to the device. False when a write failed (fault raised).
  bool write_out();

  const std::string& file_name() const { return file_name_; }
  const FieldList& fields() const { return fields_; }
  // Field position by name, compared upper-cased; -1 when there is none.
  int field_index(std::string_view name) const;
  uint32_t header_length() const { return header_length_; }
  uint32_t record_length() const { return record_length_; }
  bool has_memo_file() const { return memo_ != nullptr; }
  DbtFile* memo_file() { return memo_.get(); }
  bool read_only() const { return read_only_; }

  uint32_t record_count() const { return count_; }
  // The record count the header announces, what the suite's other programs go by.
  uint32_t header_count() const { return get_le32(header_.data() + 4); }
  // The file's size when it was opened.
  uint64_t size_at_open() const { return size_at_open_; }
  // The file holds more than the header announces (more than one 0x1A behind the announced
  // records): the mark an interrupted append leaves.
  bool interrupted_append() const;
  // Takes the file back to the records the header announces, with the end mark behind them, and
  // goes to the top (also when the header announces more than the file holds: then only the end
  // mark is set right). False after a write fault.
  bool cut_to_header_count();
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }

  // Positioning. Without an order: go_top is go_to(1), go_bottom go_to(count), skip(k) go_to
  // (recno + k) except that skipping back before record 1 stays on 1 with bof() true. With an
  // order, go_top and forward skips follow the order; backward skips follow record order.
  void go_to(uint32_t n);
  void go_top();
  void go_bottom();
  void skip(int64_t n = 1);
  // Seeks in the order (writes the current record first). Without an order it goes to the end.
  // Returns whether the record landed on carries the key.
  bool seek(std::string_view key, bool soft);

  // Appends a blank record and goes to it; it reaches the file when it is left.
  bool append_blank();

  bool deleted();
  void del();
  void recall();

  // Field values. At the end position get() gives the field's blank and put() does nothing.
  Value get(size_t field);
  void put(size_t field, const Value& v);
  // The field's bytes as stored (for M the ten reference bytes).
  std::string_view raw(size_t field);
  // Replaces the record's bytes after the flag with image, cut or blank-padded to fit.
  void put_record_bytes(std::string_view image);

  // Memo block of an M field: 0 for none; a field that is not a right-aligned number raises
  // 32/1012 and gives 0.
  uint32_t memo_block(size_t field);
  void put_memo_block(size_t field, uint32_t block);

  // The current record image, flag first (a blank record at the end position).
  std::string_view record();
  // The image of record n as the table holds it now (the buffer when n is current), for a
  // reader that walks every record without moving; false after a read fault or for n out of
  // range.
  bool read_record(uint32_t n, std::string* out);

  // The controlling order; the table tells it about every record it writes and closes it on
  // close. Null removes it. The table stays where it is.
  void set_order(std::unique_ptr<RecordOrder> order);
  RecordOrder* order() { return order_.get(); }

 private:
  DbfTable(TableEnv& env, std::string file_name);
  bool load_header();
  bool layout_adds_up(std::string_view descriptor_area, uint64_t file_size) const;
  void load_record();
  bool fetch(uint32_t n, std::string* out);
  bool flush_record();
  void go_end();
  void set_position(uint32_t n);
  bool check_writable();
  bool write_header_and_eof();
  bool write_header();
  void raise(int gen, int sub, int os_code = 0, const std::string& file = {});
  bool close_impl();

  TableEnv& env_;
  std::string file_name_;
  std::unique_ptr<File> file_;
  std::unique_ptr<DbtFile> memo_;
  std::unique_ptr<RecordOrder> order_;
  std::string header_;  // the 32 header bytes as read or created
  FieldList fields_;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 1;
  uint32_t count_ = 0;
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  bool read_only_ = false;
  bool buffer_valid_ = false;  // record_ holds the current record
  bool changed_ = false;       // record_ differs from the file
  bool appended_ = false;      // the current record was appended and never written
  bool header_dirty_ = false;  // records were appended: rewrite the header on close
  // The order may lack a record the file holds (it failed, or a Quit left it mid-way): the
  // header must not announce more than it did.
  bool order_behind_ = false;
  uint64_t size_at_open_ = 0;
  bool quiet_ = false;    // closing from the destructor: raise nothing
  std::string record_;    // current record image
  std::string original_;  // the image as last read or written (for the order)
  // Read-ahead: records ahead_first_ .. ahead_first_ + ahead_count_ - 1 as the file holds them.
  static constexpr uint64_t kReadAhead = 64 * 1024;
  std::string ahead_;
  uint32_t ahead_first_ = 0;
  uint32_t ahead_count_ = 0;
};

}  // namespace dok
