// doktool undo NAME: gives back NAME.dbf, NAME.dbt and NAME.ntx as they were before the last
// import, from its journal NAME.jnl, when they are still exactly as that import left them.
#include <cstdio>
#include <string>
#include <vector>

#include "fs/names.h"
#include "tables/journal.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

int undo(const std::vector<std::string>& args) {
  const std::string table(names::stem(args[0]));
  ToolEnv tool("undo");
  const JournalRestore r = undo_last_import(*tool.fs, table);
  if (!r.done) {
    const Fault f = journal_fault(r);
    const std::string os = fault_os_text(f);
    std::fprintf(stderr, "doktool undo: %s: %s%s%s\n", r.file.c_str(),
                 journal_problem_text(r.problem), os.empty() ? "" : " ", os.c_str());
    return 1;
  }
  std::printf("%s: last import undone, %s.dbf, %s.dbt and %s.ntx as before it\n",
              (table + kJournalExtension).c_str(), table.c_str(), table.c_str(), table.c_str());
  return 0;
}

CommandRegistration registration(
    "undo",
    {"undo NAME", "undo the last import into NAME.dbf",
     "Gives back the table NAME.dbf with NAME.dbt and NAME.ntx (NAME may end in\n"
     "'.dbf'; 'doktool undo dok' for the DOK table) byte for byte as they were\n"
     "before the last import, from the journal NAME.jnl that import left. Only\n"
     "when the three files are still exactly as the import left them: after any\n"
     "other change (another program's, a reindex, another import) nothing is\n"
     "changed and the file that changed is named. One undo per import: the journal\n"
     "is removed with it. An undo that was stopped half way is finished by the next\n"
     "undo, check or import. Close the other programs of the suite first.\n"
     "\n"
     "Exit 0 when the files were given back, 1 when there is nothing to undo or a\n"
     "file changed since (the reason on standard error), 2 on wrong arguments.\n"},
    1, undo);

}  // namespace
}  // namespace dok::tool
