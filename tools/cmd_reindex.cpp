// doktool reindex NAME: rebuilds NAME.ntx from NAME.dbf on the DOK key, as the import run builds
// dok.ntx when it is missing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fault.h"
#include "console/progress.h"
#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "tables/table_env.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

int reindex(const std::vector<std::string>& args) {
  const std::string& name = args[0];
  ToolEnv tool("reindex");
  // The journal of an unfinished import holds pages of the old index: undone first, or its
  // rollback would later write them into the new one.
  if (!tool.roll_back_unfinished(name)) return 1;
  std::unique_ptr<DbfTable> table = tool.open_for_reading(name);  // the build leaves it alone
  if (!table) return 1;
  const std::string index_name = index_name_for(name);
  // The records the header announces: those beyond are not in the table for anybody else.
  const uint32_t records = std::min(table->header_count(), table->record_count());
  Progress progress(steady_ms, tool.progress_line("Building index ", "Erzeuge Index ", index_name),
                    records, Progress::delay_ms());
  std::unique_ptr<NtxIndex> idx = build_dok_index(
      tool.env, *table, index_name, "",
      [&progress](uint64_t done, uint64_t) { progress.step(done); }, records);
  progress.finish();
  if (!idx) return 1;
  idx->close();
  std::printf("%s: %u records indexed\n", index_name.c_str(), records);
  return 0;
}

CommandRegistration registration(
    "reindex",
    {"reindex NAME", "rebuild NAME.ntx from NAME.dbf",
     "Rebuilds the index NAME.ntx on the DOK key from the table NAME.dbf (NAME may\n"
     "end in .dbf), as dokimport builds a missing dok.ntx. The table is opened\n"
     "exclusively; close the other programs of the suite first.\n"
     "\n"
     "Exit 0 when the index is written, 1 when the table or the index cannot be\n"
     "opened, read or written (the reason on standard error), 2 on wrong arguments.\n"},
    1, reindex);

}  // namespace
}  // namespace dok::tool
