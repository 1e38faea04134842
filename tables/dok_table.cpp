/*
 * Opens, indexes, searches and checks the DOK table. The procedures that take WorkAreas act on the
 * selected area, so OPEN_DOK, which selects its own area, has to run before a seek meant for the
 * DOK table. An index opened or built here is handed to the work area by set_order, and EXAKTSEEK
 * then takes its key length from that controlling index. check_dok_files stands apart: it uses no
 * work area and closes the table it opened before returning.
 */
#include "tables/dok_table.h"

#include <algorithm>

#include "fs/names.h"
#include "tables/driver_codes.h"
#include "text/cp858.h"

namespace dok {

std::unique_ptr<NtxIndex> build_dok_index(TableEnv& env, DbfTable& table, const std::string& name,
                                          std::string_view alias, const BuildProgress& progress,
                                          uint32_t records) {
  // The build fetches record images through this callback, which holds table by reference, so
  // table must stay open throughout the create call.
  RecordReader read = [&table](uint32_t n, std::string* image) {
    return table.read_record(n, image);
  };
  // The smaller count wins: a limit of 100 on 120 records indexes 100, while the default
  // UINT32_MAX takes them all.
  return NtxIndex::create(env, name, kDokKeyExpression, table.fields(), alias,
                          std::min(records, table.record_count()), read, progress);
}

bool create_dok_index(WorkAreas& areas, const BuildProgress& progress, uint32_t records) {
  WorkArea& wa = areas.current();
  if (!wa.in_use()) {
    wa.go_top();  // raises the work area's fault
    return false;
  }
  std::unique_ptr<NtxIndex> idx =
      build_dok_index(areas.env(), *wa.table(), kDokTableName, wa.alias(), progress, records);
  if (!idx) return false;
  wa.set_order(std::move(idx));
  wa.go_top();
  return true;
}

uint32_t OPEN_DOK(WorkAreas& areas) {
  areas.select(kDokArea);
  WorkArea& wa = areas.current();
  if (wa.open(kDokTableName)) {
    // Without its index the table stays open with no order from here, and the width is still
    // returned, so a nonzero result does not prove that the index opened.
    std::unique_ptr<NtxIndex> idx =
        NtxIndex::open(areas.env(), std::string(kDokTableName) + kIndexExtension,
                       wa.table()->fields(), wa.alias());
    if (idx) {
      wa.set_order(std::move(idx));
      wa.go_top();
    }
  }
  return wa.field_width("DOK");
}

void EXAKTSEEK(WorkAreas& areas, std::string_view csuche, bool soft) {
  WorkArea& wa = areas.current();
  if (!wa.in_use()) {
    wa.seek(csuche, soft);  // raises the work area's fault
    return;
  }
  DbfTable& table = *wa.table();
  if (table.order() == nullptr) {
    areas.env().faults.raise(
        make_fault(dbfntx::kSubsystem, gen::kNotIndexed, dbfntx::kSubNoIndex, {}, "EXAKTSEEK"));
    return;
  }
  // With a key length of 6, "DA01" is padded to "DA01  " and "DA01XYZ" is cut to "DA01XY".
  const size_t k = table.order()->value_length();
  std::string key(csuche.substr(0, k));
  key.resize(k, ' ');
  wa.seek(key, soft);
}

bool dok_key_info(WorkAreas& areas, std::string* expression, size_t* key_length) {
  WorkArea& wa = areas.current();
  if (!wa.in_use() || wa.table()->order() == nullptr) return false;
  *expression = wa.table()->order()->key_expression();
  *key_length = wa.table()->order()->value_length();
  return true;
}

bool index_entries_fit(NtxIndex& index, uint32_t count, std::string* problem) {
  problem->clear();
  uint64_t entries = 0;
  uint64_t outside = 0;
  if (!index.count_entries(count, &entries, &outside)) return false;
  // Entries outside the table are reported first; the totals are compared only when there are
  // none.
  if (outside != 0) {
    *problem = index.name() + ": " + std::to_string(outside) +
               (outside == 1 ? " entry names" : " entries name") + " a record past the " +
               std::to_string(count) + " the table counts";
  } else if (entries != count) {
    *problem = index.name() + ": " + std::to_string(entries) + " entries for " +
               std::to_string(count) + " records";
  }
  return problem->empty();
}

bool check_dok_files(TableEnv& env, const std::string& name, bool read_only, uint32_t* dok_width) {
  if (dok_width) *dok_width = 0;
  std::unique_ptr<DbfTable> table =
      DbfTable::open(env, name, {.read_only = read_only, .check_layout = true});
  if (!table) return false;
  if (const int i = table->field_index("DOK"); dok_width && i >= 0) {
    const FieldDesc& f = table->fields()[static_cast<size_t>(i)];
    if (f.type == 'C') *dok_width = f.width;
  }
  // A flag instead of an early return, so that a bad index still lets the table be closed below.
  bool sound = true;
  const std::string index_file = std::string(names::stem(name)) + kIndexExtension;
  if (!table->interrupted_append() && env.fs.exists(index_file)) {
    // The tools open tables under other names: any alias in the expression is taken there.
    const std::string alias = read_only ? "" : cp858::upper(names::stem(name));
    std::unique_ptr<NtxIndex> index =
        NtxIndex::open(env, index_file, table->fields(), alias, read_only);
    if (!index) {
      sound = false;
    } else {
      std::string problem;
      if (!index_entries_fit(*index, table->header_count(), &problem)) {
        // An empty problem means the walk has already raised its fault; raising here too would
        // report it twice.
        if (!problem.empty()) env.faults.raise(index->unfit_fault());
        sound = false;
      }
      index->close();
    }
  }
  // Only read: a close that fails loses nothing (a write fault would have been raised).
  (void)table->close();
  return sound;
}

}  // namespace dok
