// A field of the table open in a work area, found by its name once, for a pass that reads or
// writes the same fields on every record.
//
// While the table the field was found in stays open in the area, a read or write goes straight
// to the field's position. Otherwise (the area held no table, the table has no field of that
// name, or another table has been opened there since) every use goes by the name through the
// work area, as a use by name always does: with the work area's faults, and on retry looking for
// the name again.
#pragma once

#include <string>
#include <string_view>

#include "tables/dbf.h"
#include "tables/value.h"
#include "tables/workarea.h"

namespace dok {

class FieldRef {
 public:
  FieldRef(WorkArea& area, std::string_view name);

  // The field is in the table open in the area now: a use goes straight to it.
  bool present() const { return direct() != nullptr; }

  Value get();
  // The field's value as text (the blank text for a field of another kind): for a character
  // field its bytes as stored, valid until the area's record changes or moves; otherwise a copy
  // held here until the next call.
  std::string_view text();
  void put(const Value& v);
  // Stores text as put(Value::text(text)) does, without building the value.
  void put_text(std::string_view text);

 private:
  // The table to go to directly, or null.
  DbfTable* direct() const {
    return index_ >= 0 && area_.attachments() == attachment_ ? area_.table() : nullptr;
  }

  WorkArea& area_;
  std::string name_;
  uint64_t attachment_;  // the area's attachments() when the field was found
  int index_;
  std::string held_;
};

}  // namespace dok
