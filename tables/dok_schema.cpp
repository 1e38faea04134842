/*
 * Builds the field list for creating a DOK table: nine fixed fields, four with widths from the
 * caller, then the caller's extra fields, with normalisation last so that it covers the extras
 * too.
 */
#include "tables/dok_schema.h"

#include "tables/dbf.h"

namespace dok {

FieldList dok_fields(const DokFieldWidths& widths, const FieldList& more) {
  FieldList fields = {
      {"LKZ", 'C', 1, 0, 0},
      {"DOK", 'C', widths.dok, 0, 0},
      {"ORTVERBAND", 'C', widths.ortverband, 0, 0},
      {"DOK_VON", 'D', 8, 0, 0},
      {"DOK_BIS", 'D', 8, 0, 0},
      {"CALLSIGNS", 'C', widths.callsigns, 0, 0},
      {"SO_DOK", 'L', 1, 0, 0},
      {"DOK_DXCC", 'C', widths.dok_dxcc, 0, 0},
      {"DOK_MEMO", 'M', 10, 0, 0},
  };
  fields.insert(fields.end(), more.begin(), more.end());
  for (FieldDesc& f : fields) dbf::normalise_field(&f);
  return fields;
}

}  // namespace dok
