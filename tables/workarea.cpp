/*
 * Keeps tables in numbered slots and passes work on to the table in a slot. Calls by field name go
 * through require_field, which first checks for a table and then looks the name up, raising a
 * fault for whichever is missing. Opening and creating both end in attach, the one place where a
 * table enters a slot, and the slot is emptied before the new table is sought.
 */
#include "tables/workarea.h"

#include <utility>

#include "fs/names.h"
#include "text/cp858.h"

namespace dok {

std::string alias_for(const std::string& file_name) {
  return cp858::upper(std::string(names::stem(names::base(file_name))));
}

bool WorkArea::require_table() {
  if (table_) return true;
  env_.faults.raise(make_fault(dbcmd::kSubsystem, gen::kNoWorkarea, dbcmd::kSubNoTable));
  return false;
}

// The table is checked anew on each round because the fault handler has run in between. An answer
// other than retry gives -1, which callers must test before using it as an index.
int WorkArea::require_field(std::string_view name) {
  for (;;) {
    if (!require_table()) return -1;
    int i = table_->field_index(name);
    if (i >= 0) return i;
    Fault f = make_fault(runtime::kSubsystem, gen::kNoVariable, runtime::kSubNoVariable, {},
                         cp858::upper(name), 0, true, false);
    if (env_.faults.raise(f) != FaultAnswer::kRetry) return -1;
  }
}

bool WorkArea::open(const std::string& name, DbfTable::OpenOptions options) {
  // Closing first means that a failed open leaves the slot empty, not with the former table.
  close();
  std::unique_ptr<DbfTable> t = DbfTable::open(env_, name, options);
  if (!t) return false;
  attach(std::move(t));
  return true;
}

bool WorkArea::create(const std::string& name, const FieldList& fields,
                      DbfTable::OpenOptions options) {
  close();
  std::unique_ptr<DbfTable> t = DbfTable::create(env_, name, fields, options);
  if (!t) return false;
  attach(std::move(t));
  return true;
}

void WorkArea::attach(std::unique_ptr<DbfTable> table) {
  close();
  // The alias has to be taken before the move below, which leaves table null. A null table is
  // accepted: it empties the slot and still counts as an attachment.
  alias_ = table ? alias_for(table->file_name()) : std::string();
  table_ = std::move(table);
  ++attachments_;
}

void WorkArea::close() {
  if (!table_) return;
  // Empty the slot before closing, so a Quit raised while writing out leaves no half-closed
  // table behind (the table's destructor finishes the job quietly).
  std::unique_ptr<DbfTable> t = std::move(table_);
  alias_.clear();
  (void)t->close();  // what failed to be written out was its fault
}

bool WorkArea::write_out() {
  // An empty slot has nothing pending and counts as written, so it does not spoil the result of
  // write_out_all.
  return table_ ? table_->write_out() : true;
}

bool WorkArea::has_field(std::string_view name) const {
  return table_ && table_->field_index(name) >= 0;
}

int WorkArea::field_index(std::string_view name) const {
  return table_ ? table_->field_index(name) : -1;
}

Value WorkArea::get(std::string_view name) {
  int i = require_field(name);
  // The result is the logical false whatever kind the caller expected; the accessors of Value then
  // read it as the blank of their own kind.
  if (i < 0) return Value();
  return table_->get(static_cast<size_t>(i));
}

void WorkArea::put(std::string_view name, const Value& v) {
  int i = require_field(name);
  if (i >= 0) table_->put(static_cast<size_t>(i), v);
}

uint32_t WorkArea::field_width(std::string_view name) {
  int i = require_field(name);
  if (i < 0) return 0;
  return table_->fields()[static_cast<size_t>(i)].width;
}

uint32_t WorkArea::field_width_or(std::string_view name, uint32_t fallback) const {
  const int i = field_index(name);
  return i < 0 ? fallback : table_->fields()[static_cast<size_t>(i)].width;
}

void WorkArea::set_order(std::unique_ptr<RecordOrder> order) {
  if (require_table()) table_->set_order(std::move(order));
}

WorkAreas::WorkAreas(TableEnv& env, int slots) : env_(env) {
  // At least one slot must exist, since slot 1 starts out selected and current() indexes without a
  // check.
  if (slots < 1) slots = 1;
  for (int i = 0; i < slots; ++i) areas_.push_back(std::make_unique<WorkArea>(env));
}

WorkAreas::~WorkAreas() = default;

void WorkAreas::select(int n) {
  if (n >= 1 && n <= slots()) selected_ = n;
}

int WorkAreas::find_alias(std::string_view alias) const {
  std::string upper = cp858::upper(alias);
  for (size_t i = 0; i < areas_.size(); ++i) {
    // With the same alias in two slots the lower number wins. Empty slots are passed over, so an
    // empty alias does not match them.
    if (areas_[i]->in_use() && areas_[i]->alias() == upper) return static_cast<int>(i) + 1;
  }
  return 0;
}

void WorkAreas::close_all() {
  for (auto& a : areas_) a->close();
  selected_ = 1;
}

bool WorkAreas::write_out_all() {
  bool ok = true;
  // write_out stands before ok so that a failure in one slot doesn't keep the later ones from
  // being written.
  for (auto& a : areas_) ok = a->write_out() && ok;
  return ok;
}

}  // namespace dok
