// Work areas: numbered slots (1..3 for the import run) each holding at most one open table with
// its current record. Operations that name no slot act on the selected one. A table is known in
// its slot under its alias, its file's base name upper-cased ("DOK", "TEMPDOK"). A slot passes on
// the few moves the import run makes by slot; anything else goes to table() directly.
//
// An operation on a slot that holds no table raises DBCMD 35/2001 (neither retry nor default)
// and, should the handler return, gives the blank result (eof() true, get() false).
// Field names are compared upper-cased. A name that is not a field of the table: get()/put()
// raise BASE 14/1003 with the name as the operation (retry only) and repeat the lookup on retry;
// callers that also know variables ask has_field() first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf.h"
#include "tables/table_env.h"
#include "tables/value.h"

namespace dok {

class WorkArea {
 public:
  explicit WorkArea(TableEnv& env) : env_(env) {}

  bool in_use() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  // The open table, or null.
  DbfTable* table() { return table_.get(); }
  // How many tables have entered this slot so far: the open table is the same one as long as
  // this stays the same.
  uint64_t attachments() const { return attachments_; }

  // Opens a table here (closing what was open). False when it failed; the slot is then empty.
  [[nodiscard]] bool open(const std::string& name, DbfTable::OpenOptions options = {});
  // Creates a table (fields already normalised) and leaves it open here.
  [[nodiscard]] bool create(const std::string& name, const FieldList& fields,
                            DbfTable::OpenOptions options = {});
  void close();
  // Writes out what the open table holds pending (DbfTable::write_out); true without a table.
  [[nodiscard]] bool write_out();
  // Moves an already opened table into this slot (closing what was open).
  void attach(std::unique_ptr<DbfTable> table);

  // Where the table stands, and the moves the run makes by slot.
  uint32_t record_count() { return ask(&DbfTable::record_count, 0u); }
  uint32_t recno() { return ask(&DbfTable::recno, 0u); }
  bool eof() { return ask(&DbfTable::eof, true); }
  bool deleted() { return ask(&DbfTable::deleted, false); }
  [[nodiscard]] bool append_blank() { return ask(&DbfTable::append_blank, false); }
  bool seek(std::string_view key, bool soft) { return ask(&DbfTable::seek, false, key, soft); }
  void go_top() { act(&DbfTable::go_top); }
  void skip(int64_t n = 1) { act(&DbfTable::skip, n); }

  bool has_field(std::string_view name) const;
  // Position of the field, or -1.
  int field_index(std::string_view name) const;
  Value get(std::string_view name);
  void put(std::string_view name, const Value& v);
  // Width of the field (0 when there is none, after the fault).
  uint32_t field_width(std::string_view name);
  // The same without a fault: `fallback` when the area holds no table or it no such field.
  uint32_t field_width_or(std::string_view name, uint32_t fallback) const;

  // Sets or removes the controlling order of the open table.
  void set_order(std::unique_ptr<RecordOrder> order);

 private:
  // Pass a call on to the open table. Without one they raise the empty-slot fault and, should
  // the handler return, answer blank or do nothing.
  template <class R, class Op, class... Args>
  R ask(Op op, R blank, Args... args) {
    return require_table() ? std::invoke(op, *table_, args...) : blank;
  }
  template <class Op, class... Args>
  void act(Op op, Args... args) {
    if (require_table()) std::invoke(op, *table_, args...);
  }
  [[nodiscard]] bool require_table();
  int require_field(std::string_view name);

  TableEnv& env_;
  std::unique_ptr<DbfTable> table_;
  std::string alias_;
  uint64_t attachments_ = 0;
};

class WorkAreas {
 public:
  explicit WorkAreas(TableEnv& env, int slots = 3);
  ~WorkAreas();

  TableEnv& env() { return env_; }
  int slots() const { return static_cast<int>(areas_.size()); }
  // Selects slot n (1-based); an out-of-range number is ignored.
  void select(int n);
  int selected() const { return selected_; }
  WorkArea& current() { return *areas_[selected_ - 1]; }
  WorkArea& area(int n) { return *areas_[n - 1]; }
  // Slot whose table has this alias (upper-cased compare), or 0.
  int find_alias(std::string_view alias) const;

  // Open / create in the selected slot.
  [[nodiscard]] bool open(const std::string& name, DbfTable::OpenOptions options = {}) {
    return current().open(name, options);
  }
  [[nodiscard]] bool create(const std::string& name, const FieldList& fields,
                            DbfTable::OpenOptions options = {}) {
    return current().create(name, fields, options);
  }
  void close(int n) { area(n).close(); }
  // Closes every table (writing them out) and selects slot 1.
  void close_all();
  // Writes out every open table and keeps them open; false when a write failed.
  [[nodiscard]] bool write_out_all();

 private:
  TableEnv& env_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int selected_ = 1;
};

// The alias of a table file: its base name without directory and extension, upper-cased.
std::string alias_for(const std::string& file_name);

}  // namespace dok
