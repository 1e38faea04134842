/*
 * Builds a table file through the same work area code the program uses, row by row, then its index
 * if asked. Failures come back as text rather than as exceptions, so a caller can compare the
 * result with an empty string.
 */
#include "testing/dok_table.h"

#include "base/fault.h"
#include "tables/dok_table.h"
#include "tables/table_env.h"
#include "tables/workarea.h"
#include "testing/scripted_fault_handler.h"

namespace dok::testing {

std::string make_dok_table(FileSystem& disk, const DokTable& table) {
  ScriptedFaultHandler faults;  // no answers: the first fault ends the making
  TableEnv env{disk, faults, [&] { return table.today; }};
  WorkAreas areas(env);
  try {
    areas.select(kDokArea);
    if (!areas.create(table.name, dok_fields(table.widths, table.more_fields)))
      return "cannot create " + table.name;
    WorkArea& a = areas.current();
    for (const DokRow& r : table.rows) {
      if (!a.append_blank()) return "cannot append to " + table.name;
      a.put("LKZ", Value::text(r.lkz));
      a.put("DOK", Value::text(r.dok));
      a.put("ORTVERBAND", Value::text(r.ortverband));
      a.put("CALLSIGNS", Value::text(r.callsigns));
      a.put("DOK_DXCC", Value::text(r.dok_dxcc));
      // An unset value skips the put, so the field stays as append_blank left it.
      if (r.so_dok) a.put("SO_DOK", Value::logical(*r.so_dok));
      if (!r.memo.empty()) a.put("DOK_MEMO", Value::text(r.memo));
      for (const auto& [field, text] : r.more) a.put(field, Value::text(text));
      if (r.deleted) a.table()->del();
    }
    if (table.with_index) {
      a.go_top();
      if (build_dok_index(env, *a.table(), table.name, "") == nullptr)
        return "cannot index " + table.name;
    }
    // Closed inside the try, so that a RunQuit thrown while closing is caught too.
    areas.close_all();
  } catch (const RunQuit&) {
  }
  // Looked at even when nothing was thrown, so a recorded fault is reported although the making
  // ran to its end.
  return faults.faults.empty() ? "" : fault_message(faults.faults.front());
}

}  // namespace dok::testing
