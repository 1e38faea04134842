// Access to the station log's DOK table: "dok.dbf" (alias DOK) in work area 3, searched through
// its index "dok.ntx" on UPPER(DOK->LKZ+DOK->DOK), the country letter followed by the DOK.
//
// The table belongs to the other programs of the suite; we open it, build its index when the
// file is missing, search it and append to it. These procedures keep the names the rest of the
// import run knows them by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/dbf.h"
#include "tables/ntx.h"
#include "tables/table_env.h"
#include "tables/workarea.h"

namespace dok {

constexpr const char* kDokTableName = "dok";
constexpr const char* kTableExtension = ".dbf";
constexpr const char* kMemoExtension = ".dbt";
constexpr const char* kIndexExtension = ".ntx";
constexpr const char* kDokKeyExpression = "UPPER(DOK->LKZ+DOK->DOK)";
constexpr int kDokArea = 3;

// The name of the DOK table's file with the extension given ("dok.dbf" for kTableExtension).
inline std::string dok_file_name(const char* extension) {
  return std::string(kDokTableName) + extension;
}

// Builds the index file name (".ntx" added when it has none) over every record of table,
// deleted ones included, with the DOK key expression, replacing an existing file. alias is the
// alias the table is open under; an empty one accepts the expression's "DOK->" on any table (for
// the tools, which open tables under other names). nullptr after a fault. progress (optional)
// hears how far the build has come (NtxIndex::create). Only the first `records` records are
// taken when the table holds more.
std::unique_ptr<NtxIndex> build_dok_index(TableEnv& env, DbfTable& table, const std::string& name,
                                          std::string_view alias,
                                          const BuildProgress& progress = {},
                                          uint32_t records = UINT32_MAX);

// Index creation of the merge pass: builds "dok.ntx" for the table open in the selected work
// area (over its first `records` records at most) and makes it the table's controlling index,
// the table on its first record in key order. False when it failed (the fault went to the
// handler).
[[nodiscard]] bool create_dok_index(WorkAreas& areas, const BuildProgress& progress = {},
                                    uint32_t records = UINT32_MAX);

// OPEN_DOK: selects work area 3, opens "dok" there exclusively, adds "dok.ntx" as its controlling
// index (the table then on its first record in key order) and returns NLENDOK, the width of the
// field DOK. A table that did not open leaves the slot empty; the width lookup then raises the
// work area's fault and NLENDOK is 0.
uint32_t OPEN_DOK(WorkAreas& areas);

// The check of the DOK table before an import changes anything, so that damage the merge would
// stop on half way stops the run before its first write: the table opens as the merge opens it
// (its header, field descriptors and count against the file checked), and unless it shows an
// interrupted append (the merge rebuilds that index), its index, when there is one, opens
// (whole pages, header, root) and holds exactly one entry per record the header counts, none
// naming a record past them. Damage raises the fault the merge would raise, to env.faults; the
// files are only read and closed again. False when a fault was raised. With read_only (for
// doktool check) the files are opened shared for reading, the table's layout checked all the
// same.
// *dok_width (optional) receives the width of the character field DOK (0 without one, or when
// the table did not open).
[[nodiscard]] bool check_dok_files(TableEnv& env, const std::string& name = kDokTableName,
                                   bool read_only = false, uint32_t* dok_width = nullptr);
// The index part of it: true when the index holds `count` entries, every one naming a record
// 1..count. Otherwise false, with what is wrong in *problem (one line), or with *problem empty
// when the walk met a fault (raised).
[[nodiscard]] bool index_entries_fit(NtxIndex& index, uint32_t count, std::string* problem);

// EXAKTSEEK(CSUCHE): searches the controlling index of the selected work area for csuche cut or
// blank-padded to the key length (the length of the key expression's value). With soft, a miss
// lands on the next greater key, or on the end position past the last one. A work area without
// an index raises DBFNTX 36/1201 and moves nowhere.
void EXAKTSEEK(WorkAreas& areas, std::string_view csuche, bool soft = true);

// The key expression of the selected work area's controlling index and the length of its value
// on the table (what the merge pass traces). False, with nothing set, when there is no index.
[[nodiscard]] bool dok_key_info(WorkAreas& areas, std::string* expression, size_t* key_length);

}  // namespace dok
