// The DOK table's current record as the merge reads and writes it, bound to the DOK table's work
// area (Area::kDok): its fields are found once the table is open there with its index. Reads and
// writes go to that area whichever one is selected; the search, which the index takes in the
// selected area, selects it for as long as it takes and gives the selection back. A field the
// table lacks is read as lookup_field reads it (BASE 14/1003, retry only) and written by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/run_state.h"
#include "base/fault.h"
#include "tables/workarea.h"

namespace dok {

class DokRecord {
 public:
  DokRecord(WorkAreas& areas, FaultHandler& faults);

  // EXAKTSEEK for key (soft: a miss lands on the next greater key, or past the last).
  void seek(std::string_view key);
  // On past deleted records, up to the end.
  void skip_deleted();
  uint32_t recno();

  // The record's fields as stored: views valid until the record changes or moves, or the same
  // field is read again.
  std::string_view lkz() { return lkz_.text(); }
  std::string_view dok() { return dok_.text(); }
  std::string_view callsigns() { return callsigns_.text(); }
  std::string_view memo() { return memo_.text(); }
  // The width of CALLSIGNS (SIZE_MAX without such a field).
  size_t callsigns_width() const { return callsigns_width_; }

  void put_callsigns(std::string_view text) { callsigns_.put_text(text); }
  void put_memo(std::string_view text) { memo_.put_text(text); }

  // What a new record holds.
  struct NewRecord {
    std::string_view lkz, dok, occasion, dxcc;
    int32_t first_day = 0, last_day = 0;  // 0: no day
    bool special = false;                 // SO_DOK
    std::string_view callsigns, memo;
  };
  // Appends a blank record; false when it failed (its fault raised). Only after one that did
  // may put_new fill it: the fields would land in the record the table stands on.
  [[nodiscard]] bool append_blank();
  void put_new(const NewRecord& r);

 private:
  WorkAreas& areas_;
  WorkArea& area_;
  LookupRef lkz_, dok_, memo_, callsigns_;
  const size_t callsigns_width_;
};

}  // namespace dok
