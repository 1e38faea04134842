/*
 * Turns the field lists of the scratch tables into real tables and moves announcements into and
 * out of the staged one. A StagedRecord is bound to one work area: append adds a fresh record
 * there and fills it, while read takes whichever record is current at the time of the call.
 */
#include "app/staging_schema.h"

#include <vector>

#include "tables/create_dbf.h"

namespace dok {

void create_scratch_table(WorkAreas& areas, const std::string& name,
                          std::span<const ScratchField> fields) {
  // Entry i of each list describes field i, so the three grow together in the one loop and keep
  // the order of the fields given.
  std::vector<std::string> names, types;
  std::vector<int> widths;
  for (const ScratchField& f : fields) {
    names.emplace_back(f.name);
    types.emplace_back(f.type);
    widths.push_back(f.width);
  }
  CREATE_DBF(areas, name, static_cast<int>(fields.size()), names, types, widths,
             DbfTable::OpenOptions{.scratch = true});
}

StagedRecord::StagedRecord(WorkArea& area)
    : area_(area),
      dok_(area, kStagedDok.name),
      occasion_(area, kStagedOccasion.name),
      call_(area, kStagedCall.name),
      first_day_(area, kStagedFirstDay.name),
      last_day_(area, kStagedLastDay.name),
      second_dok_(area, kStagedSecondDok.name) {}

void StagedRecord::append(const LineFields& f) {
  if (!area_.append_blank()) return;
  dok_.put_text(f.dok);
  occasion_.put_text(f.occasion);
  call_.put_text(f.call);
  first_day_.put(Value::date(f.first_day));
  last_day_.put(Value::date(f.last_day));
  second_dok_.put_text(f.second_dok);
}

LineFieldsView StagedRecord::read() {
  // In this order: a field the table lacks raises its fault in the order of the fields.
  LineFieldsView f;
  f.dok = dok_.text();
  f.occasion = occasion_.text();
  f.call = call_.text();
  f.first_day = first_day_.get().as_date();
  f.last_day = last_day_.get().as_date();
  f.second_dok = second_dok_.text();
  return f;
}

}  // namespace dok
