// doktool undo NAME: gives back NAME.dbf, NAME.dbt and NAME.ntx as they were before the last
// import, from its journal NAME.jnl, while no byte the undo puts back or cuts away changed since.
#include <cstdio>
#include <string>
#include <vector>

#include "fs/names.h"
#include "settings/journal_messages.h"
#include "tables/journal.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

// Turns the result of undo_last_import into one line and an exit code: standard output and 0 when
// done, standard error and 1 otherwise. Unlike check and reindex, it does not call
// roll_back_unfinished first.
int undo(const std::vector<std::string>& args) {
  const std::string table(names::stem(args[0]));
  ToolEnv tool("undo");
  const JournalRestore r = undo_last_import(*tool.fs, table);
  if (!r.done) {
    // The Fault is made only for its OS text; the reason comes from journal_problem_text, and
    // r.file is printed ahead of it.
    const Fault f = journal_fault(r);
    const std::string os = fault_os_text(f);
    // The separating blank is printed only when there is an OS text, so the line never ends in a
    // stray one.
    std::fprintf(stderr, "doktool undo: %s: %s%s%s\n", r.file.c_str(),
                 journal_problem_text(r.problem), os.empty() ? "" : " ", os.c_str());
    return 1;
  }
  std::printf("%s: last import undone, %s.dbf, %s.dbt and %s.ntx as before it\n",
              (table + kJournalExtension).c_str(), table.c_str(), table.c_str(), table.c_str());
  return 0;
}

// Constructing this object enters undo in the registry, so main() need not name it. The 1 makes
// run_command_line refuse any other number of arguments with exit code 2, which is why undo() can
// read args[0] unchecked.
CommandRegistration registration(
    "undo",
    {"undo NAME", "undo the last import into NAME.dbf",
     "Gives back the table NAME.dbf with NAME.dbt and NAME.ntx (NAME may end in\n"
     "'.dbf'; 'doktool undo dok' for the DOK table) byte for byte as they were\n"
     "before the last import, from the journal NAME.jnl that import left. It\n"
     "refuses when any byte it would put back or cut away changed since the import\n"
     "(the headers, the records, memo blocks and index pages the import overwrote,\n"
     "what it appended: another program's change to one of them, an appended record,\n"
     "a reindex, another import): then nothing is changed and the file that changed\n"
     "is named. A change elsewhere in the files is not the import's: it stays, and\n"
     "the undo goes ahead. One undo per import: the journal is removed with it. An\n"
     "undo that was stopped half way is finished by the next undo, check or import.\n"
     "A journal that is damaged, or names other files than the table's three, is\n"
     "refused and kept. Close the other programs of the suite first.\n"
     "\n"
     "Exit 0 when the files were given back, 1 when there is nothing to undo or a\n"
     "file changed since (the reason on standard error), 2 on wrong arguments.\n"},
    1, undo);

}  // namespace
}  // namespace dok::tool
