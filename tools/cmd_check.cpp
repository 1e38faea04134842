// doktool check NAME: runs the check an import makes before it changes anything, then verifies
// NAME.ntx against NAME.dbf, NAME.dbf's header count against the file, and the header of the
// memo file NAME.dbt when the table has one. Prints "ok: N keys,
// depth D, P pages" and exits 0, or one line per problem (a table that cannot be opened is one)
// and exits 1.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fault.h"
#include "console/progress.h"
#include "tables/dbf.h"
#include "tables/dbt.h"
#include "tables/dok_table.h"
#include "tables/ntx.h"
#include "tables/table_env.h"
#include "text/cp858.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

// Keeps the faults of the import's own check as problem lines.
class CollectFaults : public FaultHandler {
 public:
  FaultAnswer raise(const Fault& f) override {
    const std::string os = fault_os_text(f);
    lines.push_back(fault_message(f) + (os.empty() ? "" : " " + os));
    return FaultAnswer::kDefault;
  }
  std::vector<std::string> lines;
};

int check(const std::vector<std::string>& args) {
  const std::string& name = args[0];
  ToolEnv tool("check");
  // An import that did not finish is undone, as the next import would undo it.
  if (!tool.roll_back_unfinished(name)) return 1;
  // First what an import checks before it changes anything: what it would stop on.
  CollectFaults import_check;
  {
    TableEnv env{*tool.fs, import_check, tool.env.today};
    (void)check_dok_files(env, name, true);  // what it found is in import_check's lines
  }
  for (const std::string& l : import_check.lines)
    std::printf("an import stops here: %s\n", l.c_str());
  std::unique_ptr<DbfTable> table = tool.open_for_reading(name);
  if (!table) {
    std::printf("%s: table cannot be opened\n", name.c_str());
    return 1;
  }
  const bool import_stops = !import_check.lines.empty();
  const std::string index_name = index_name_for(name);
  Progress progress(steady_ms, tool.progress_line("Checking ", "Pruefe ", index_name),
                    table->record_count(), Progress::delay_ms());
  uint32_t records_read = 0;
  RecordReader read = [&table, &progress, &records_read](uint32_t n, std::string* image) {
    progress.step(++records_read);
    return table->read_record(n, image);
  };
  // Other programs go by the header's count; records beyond it are not in the table for them,
  // so keys naming them count as pointing past the table.
  const uint32_t announced = table->header_count();
  const uint32_t held = table->record_count();
  std::vector<std::string> table_problems;
  if (table->interrupted_append()) {
    table_problems.push_back(table->file_name() + ": the header counts " +
                             std::to_string(announced) + " records, the file holds " +
                             std::to_string(table->size_at_open() - table->announced_end()) +
                             " bytes more (an interrupted append; the next import undoes it)");
  } else if (table->size_at_open() < table->announced_end()) {
    table_problems.push_back(table->file_name() + ": the header counts " +
                             std::to_string(announced) + " records, the file holds " +
                             std::to_string(held));
  }
  // A table without its index (a new one, or the index of an undone import gone) is not damaged:
  // the next import builds the index, and so does reindex.
  NtxCheckReport rep;
  if (tool.fs->exists(index_name)) {
    rep = check_ntx(*tool.fs, index_name, table->fields(), std::min(announced, held), read);
  } else {
    rep.problems.push_back(index_name + ": missing (doktool reindex " + name + " builds it)");
  }
  progress.finish();
  rep.problems.insert(rep.problems.begin(), table_problems.begin(), table_problems.end());
  if (DbtFile* memo = table->memo_file()) {
    if (std::string problem = memo->check(); !problem.empty()) rep.problems.push_back(problem);
  }
  if (!rep.problems.empty() || import_stops) {
    for (const std::string& p : rep.problems) std::printf("%s\n", p.c_str());
    return 1;
  }
  std::printf("ok: %llu keys, depth %zu, %zu pages\n", static_cast<unsigned long long>(rep.keys),
              rep.depth, rep.pages);
  return 0;
}

CommandRegistration registration(
    "check",
    {"check NAME", "check NAME.ntx against NAME.dbf",
     "An import that did not finish (killed, or stopped by a power failure) is\n"
     "first undone from its journal NAME.jnl, as the next import would undo it, and\n"
     "a line says so. Then checks what an import checks before it changes anything,\n"
     "printing 'an import stops here: ERROR' for each thing it would stop on. Then\n"
     "checks the index NAME.ntx against the table NAME.dbf (NAME may end in .dbf):\n"
     "the tree rules, the order of the keys, and every record's key present exactly\n"
     "once.\n"
     "Apart from that undo, the files are only read.\n"
     "\n"
     "Prints 'ok: N keys, depth D, P pages', or one line per problem.\n"
     "\n"
     "Exit 0 when the index is sound, 1 on a problem, 2 on wrong arguments.\n"},
    1, check);

}  // namespace
}  // namespace dok::tool
