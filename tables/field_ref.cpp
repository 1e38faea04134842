/*
 * Each accessor asks direct() afresh, then uses either the stored index on the table or the name
 * through the work area.
 */
#include "tables/field_ref.h"

namespace dok {

FieldRef::FieldRef(WorkArea& area, std::string_view name)
    : area_(area),
      name_(name),
      attachment_(area.attachments()),
      index_(area.field_index(name)) {}

Value FieldRef::get() {
  // A non-null direct() implies index_ >= 0, so the cast cannot wrap.
  if (DbfTable* t = direct()) return t->get(static_cast<size_t>(index_));
  return area_.get(name_);
}

std::string_view FieldRef::text() {
  DbfTable* t = direct();
  if (t != nullptr && dbf::holds_bytes(t->fields()[static_cast<size_t>(index_)].type)) {
    return t->raw(static_cast<size_t>(index_));
  }
  // Kept in a member because a view of the temporary would dangle on return.
  held_ = get().as_text();
  return held_;
}

void FieldRef::put(const Value& v) {
  if (DbfTable* t = direct()) return t->put(static_cast<size_t>(index_), v);
  area_.put(name_, v);
}

void FieldRef::put_text(std::string_view text) {
  if (DbfTable* t = direct()) return t->put_text(static_cast<size_t>(index_), text);
  area_.put(name_, Value::text(std::string(text)));
}

}  // namespace dok
