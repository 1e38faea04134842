/*
 * Builds a three-row table on a CrashFileSystem, changes it through a JournalFileSystem laid over
 * that disk, and keeps copies of the files along the way. The snapshots are read from the disk
 * underneath, so they show what has really arrived there and not what the journal still holds
 * back. begin() must succeed before the first of them, as each looks up the journal's size.
 */
#include "testing/journal_import.h"

#include <memory>

#include "tables/dok_table.h"
#include "tables/journal.h"
#include "tables/ntx.h"
#include "tables/table_env.h"
#include "tables/workarea.h"
#include "testing/dok_table.h"
#include "testing/scripted_fault_handler.h"

namespace dok::testing {

JournalImport::Files table_files(const JournalImport::Files& all, const std::string& table) {
  JournalImport::Files out;
  for (const char* extension : {".dbf", ".dbt", ".ntx"})
    if (auto it = all.find(table + extension); it != all.end()) out.insert(*it);
  return out;
}

JournalImport journal_import(const std::string& table) {
  JournalImport imp;
  CrashFileSystem disk;
  if (!make_dok_table(disk,
                      {.name = table,
                       .rows = {{.dok = "A01", .callsigns = "A01:DL1AAA", .memo = "Alpha memo"},
                                {.dok = "B02", .callsigns = "B02:DL2BBB"},
                                {.dok = "C03", .callsigns = "C03:DL3CCC", .memo = "Charlie"}},
                       .with_index = true})
           .empty())
    return imp;
  imp.before = table_files(disk.files(), table);
  const std::string journal = journal_name(table);
  // The script is empty, so a fault that is not settled quietly throws RunQuit out of this
  // function; a quiet one is only recorded and makes imp.ok false at the end.
  ScriptedFaultHandler faults;
  JournalFileSystem fs(disk, faults, JournalFileSystem::Options{.group_records = 1});
  bool ok = true;
  auto note = [&] {
    imp.disk_by_journal_size.emplace_back(disk.files().at(journal).size(),
                                          table_files(disk.files(), table));
  };
  if (!fs.begin(table)) return imp;
  note();
  {
    TableEnv env{fs, faults, [] { return CivilDate{2025, 3, 4}; }};
    WorkAreas areas{env};
    areas.select(kDokArea);
    WorkArea& dok = areas.current();
    if (!dok.open(table)) return imp;
    // The DOK index's key names its fields as the DOK table's, whatever the table's name.
    std::unique_ptr<NtxIndex> index = NtxIndex::open(
        env, table + kIndexExtension, dok.table()->fields(), alias_for(kDokTableName));
    if (!index) return imp;
    dok.set_order(std::move(index));
    dok.go_top();
    auto done = [&] {
      // `ok` stands last so that a row is still written out after an earlier one has failed.
      ok = dok.write_out() && fs.record_done() && ok;
      note();
    };
    dok.table()->go_to(2);
    dok.put("CALLSIGNS", Value::text("B02:DL2BBB,DL2NEW"));
    done();
    // The ids come out of order: Z09 sorts after all the rows, M05 between C03 and Z09.
    for (const char* id : {"Z09", "M05"}) {
      ok = dok.append_blank() && ok;
      dok.put("LKZ", Value::text("D"));
      dok.put("DOK", Value::text(id));
      dok.put("CALLSIGNS", Value::text(std::string(id) + ":DL9NEW"));
      dok.put("DOK_MEMO", Value::text(std::string("memo of ") + id));
      done();
    }
    dok.table()->go_to(1);
    dok.put("DOK_MEMO", Value::text(std::string(700, 'L')));
    done();
    areas.close_all();
  }
  ok = fs.write_group() && ok;
  note();
  imp.commit_at = disk.files().at(journal).size();
  ok = fs.commit() && ok;
  fs.release();
  imp.journal = disk.files().at(journal);
  imp.after = table_files(disk.files(), table);
  imp.ok = ok && faults.faults.empty();
  return imp;
}

// The last entry not longer than `size` wins: with lengths 100, 180 and 260, a size of 200 gives
// the second. A size below the first length gives the first entry; the list must not be empty.
const JournalImport::Files& disk_at(const JournalImport& imp, size_t size) {
  const JournalImport::Files* at = &imp.disk_by_journal_size.front().second;
  for (const auto& [length, files] : imp.disk_by_journal_size)
    if (length <= size) at = &files;
  return *at;
}

}  // namespace dok::testing
