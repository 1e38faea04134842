/*
 * Moves the DOK work area to a record and fills fields there; nothing here holds a record number,
 * so the last seek, skip or append decides which record later reads and writes touch.
 */
#include "app/dok_record.h"

#include "app/areas.h"
#include "tables/dok_table.h"

namespace dok {

// Members initialise in declaration order, so area_ must stay declared ahead of the field
// references and the width built from it.
DokRecord::DokRecord(WorkAreas& areas, FaultHandler& faults)
    : areas_(areas),
      area_(area_of(areas, Area::kDok)),
      lkz_(area_, faults, "LKZ"),
      dok_(area_, faults, "DOK"),
      memo_(area_, faults, "DOK_MEMO"),
      callsigns_(area_, faults, "CALLSIGNS"),
      callsigns_width_(area_.field_width_or("CALLSIGNS", UINT32_MAX)) {}

void DokRecord::seek(std::string_view key) {
  // Must be read before the switch below, which changes the selection.
  const int selected = areas_.selected();
  select_area(areas_, Area::kDok);
  EXAKTSEEK(areas_, key, true);
  areas_.select(selected);
}

// Tests the current record first, so a live one stays put; two deleted ones before a live one take
// two skips.
void DokRecord::skip_deleted() {
  while (area_.deleted() && !area_.eof()) area_.skip(1);
}

uint32_t DokRecord::recno() {
  return area_.recno();
}

bool DokRecord::append_blank() {
  return area_.append_blank();
}

void DokRecord::put_new(const NewRecord& r) {
  // A new record's fields go by name: it is written once.
  area_.put("DOK", Value::text(std::string(r.dok)));
  area_.put("ORTVERBAND", Value::text(std::string(r.occasion)));
  area_.put("DOK_VON", Value::date(r.first_day));
  area_.put("DOK_BIS", Value::date(r.last_day));
  callsigns_.put_text(r.callsigns);
  area_.put("SO_DOK", Value::logical(r.special));
  area_.put("DOK_DXCC", Value::text(std::string(r.dxcc)));
  area_.put("LKZ", Value::text(std::string(r.lkz)));
  memo_.put_text(r.memo);
}

}  // namespace dok
