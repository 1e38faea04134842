// Creating a table from a field list by way of the structure table "strukt.dbf": one record per
// field (FIELD_NAME C 10, FIELD_TYPE C 1, FIELD_LEN N 3, FIELD_DEC N 3), from which the new
// table's fields are read back. The structure table exists only during CREATE_DBF; a leftover
// from an interrupted run is replaced.
#pragma once

#include <string>
#include <vector>

#include "tables/workarea.h"

namespace dok {

constexpr const char* kStruktName = "strukt.dbf";

// Creates the empty table name + ".dbf" with the first `count` entries of the three lists, in
// the selected work area, which is empty again on return; "strukt.dbf" is gone afterwards.
// Character widths above 255 are fine (the structure record carries them as FIELD_DEC * 256 +
// FIELD_LEN when FIELD_LEN alone cannot); a date width other than 3 or 4 becomes 8. Faults:
// create 20/1004 (retry), an unknown type letter 1/1014.
// options are those of the new table's creation (a scratch table of the run is not synced).
void CREATE_DBF(WorkAreas& areas, const std::string& DBF_NEUNAM, int A_DBF_FEZ,
                const std::vector<std::string>& A_DBF_FE, const std::vector<std::string>& A_DBF_TY,
                const std::vector<int>& A_DBF_FEL, DbfTable::OpenOptions options);
inline void CREATE_DBF(WorkAreas& areas, const std::string& DBF_NEUNAM, int A_DBF_FEZ,
                       const std::vector<std::string>& A_DBF_FE,
                       const std::vector<std::string>& A_DBF_TY,
                       const std::vector<int>& A_DBF_FEL) {
  CREATE_DBF(areas, DBF_NEUNAM, A_DBF_FEZ, A_DBF_FE, A_DBF_TY, A_DBF_FEL, {});
}

// Appends one structure record to the table of the selected work area (which must be the
// structure table) and fills its four fields; texts are cut to the field widths.
void APPEND_FIELD(WorkAreas& areas, const std::string& N, const std::string& T, int L, int D = 0);

}  // namespace dok
