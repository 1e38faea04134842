// The fields of the DOK table as the suite's other programs create it, for the tables we make
// ourselves: doktool's sample, and the tables of tests and benchmarks.
//
// The import reads and writes these nine fields, in this order:
//
//   field       type  width        holds
//   LKZ         C     1            the country letter ("D")
//   DOK         C     dok          the DOK
//   ORTVERBAND  C     ortverband   the name, or the occasion of a special DOK
//   DOK_VON     D     8            first day
//   DOK_BIS     D     8            last day
//   CALLSIGNS   C     callsigns    "second DOK:call sign" entries, separated by one blank
//   SO_DOK      L     1            special DOK
//   DOK_DXCC    C     dok_dxcc     "DL"; at least 2 wide
//   DOK_MEMO    M     10           the memo (block number in dok.dbt)
//
// The widths of DOK, ORTVERBAND, CALLSIGNS and DOK_DXCC are the other program's choice, so they
// are parameters; a table of the suite may hold more fields, which follow the nine.
#pragma once

#include <cstdint>

#include "tables/field.h"

namespace dok {

struct DokFieldWidths {
  uint32_t dok = 5;
  uint32_t ortverband = 40;
  uint32_t callsigns = 60;
  uint32_t dok_dxcc = 3;
};

// The nine DOK fields with the given widths, then `more`, all normalised for DbfTable::create.
FieldList dok_fields(const DokFieldWidths& widths = {}, const FieldList& more = {});

}  // namespace dok
