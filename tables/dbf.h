// The open DBF table: its record buffer and the order in which it writes, so a stopped run
// leaves a table the other programs can read. The byte layout and its codecs are in
// tables/dbf_format.h.
//
// When things are written, in an order that leaves a readable table whenever the run stops:
//   - a record is read from the file the first time a value of it is asked for after positioning
//     (when it follows the records read last, with the records behind it, up to 64 KiB, kept
//     for the reads that follow);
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
//     file size alone;
//   - a scratch table (OpenOptions::scratch) gathers its appends and writes them, with the
//     0x1A behind them, 64 KiB at a time, and its header only when written out or closed.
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

#include "tables/dbf_format.h"
#include "tables/field.h"
#include "tables/record_order.h"
#include "tables/table_env.h"
#include "tables/value.h"

namespace dok {

class DbtFile;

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
    // A table of our own that lives for one run (the staging tables): appended records are
    // gathered and written 64 KiB at a time, the header is rewritten when the table is written
    // out or closed rather than after every append, and close does not sync. A run stopped
    // half way leaves such a table with records beyond its header count, which nobody reads:
    // the next run creates it afresh.
    bool scratch = false;
    // Read only, but the layout checked as for writing (the tools' check of a table before an
    // import would write to it).
    bool check_layout = false;
  };

  // Creates the file (replacing an existing one) with the given fields, already normalised by
  // dbf::normalise_field, and opens it exclusively at the top. A table with M fields gets a new
  // memo file beside it. Returns null when the creation failed (fault raised, the handler did
  // not retry). Of the options only scratch counts.
  static std::unique_ptr<DbfTable> create(TableEnv& env, const std::string& name,
                                          const FieldList& fields, OpenOptions options);
  static std::unique_ptr<DbfTable> create(TableEnv& env, const std::string& name,
                                          const FieldList& fields) {
    return create(env, name, fields, OpenOptions{});
  }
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
  [[nodiscard]] bool close();
  // Writes out now what close would write (the current record if changed, the header after
  // appends) and stays open where it is, so nothing the run changed waits in memory while the
  // program waits for a user. No sync to the device. False when a write failed (fault raised).
  [[nodiscard]] bool write_out();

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
  uint32_t header_count() const { return get_le32(header_.data() + dbf::kOffCount); }
  // The file's size when it was opened.
  uint64_t size_at_open() const { return size_at_open_; }
  // Where the records the header announces end: the header length plus that many records.
  uint64_t announced_end() const {
    return header_length_ + uint64_t{header_count()} * record_length_;
  }
  // The whole records the file held at open beyond the ones the header announces.
  uint64_t records_beyond_count() const {
    return size_at_open_ > announced_end() ? (size_at_open_ - announced_end()) / record_length_ : 0;
  }
  // The file holds more than the header announces (more than one 0x1A behind the announced
  // records): the mark an interrupted append leaves.
  bool interrupted_append() const;
  // Takes the file back to the records the header announces, with the end mark behind them, and
  // goes to the top (also when the header announces more than the file holds: then only the end
  // mark is set right). False after a write fault.
  [[nodiscard]] bool cut_to_header_count();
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
  [[nodiscard]] bool append_blank();

  bool deleted();
  void del();
  void recall();

  // Field values. At the end position get() gives the field's blank and put() does nothing.
  Value get(size_t field);
  void put(size_t field, const Value& v);
  // Stores text as put(field, Value::text(text)) does; into a field that holds bytes without
  // building the value or the field's cell.
  void put_text(size_t field, std::string_view text);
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
  [[nodiscard]] bool read_record(uint32_t n, std::string* out);

  // The controlling order; the table tells it about every record it writes and closes it on
  // close. Null removes it. The table stays where it is.
  void set_order(std::unique_ptr<RecordOrder> order);
  RecordOrder* order() { return order_.get(); }

 private:
  DbfTable(TableEnv& env, std::string file_name);
  [[nodiscard]] bool load_header();
  bool layout_adds_up(std::string_view descriptor_area, uint64_t file_size) const;
  void load_record();
  [[nodiscard]] bool fetch(uint32_t n, std::string* out);
  bool flush_record();
  void go_end();
  void set_position(uint32_t n);
  [[nodiscard]] bool check_writable();
  [[nodiscard]] bool write_header_and_eof();
  bool write_pending();
  [[nodiscard]] bool write_header();
  void raise(gen::Code gen_code, int sub, int os_code = 0, const std::string& file = {});
  void put_memo(size_t field, const Value& v);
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
  bool check_layout_ = false;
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
  // Scratch tables: appended records pending_first_ .. count_ not yet in the file.
  static constexpr size_t kAppendBatch = 64 * 1024;
  bool scratch_ = false;
  std::string pending_;
  uint32_t pending_first_ = 0;
};

}  // namespace dok
