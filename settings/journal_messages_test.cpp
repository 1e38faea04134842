/*
 * Drives journal_fault through a table with one row per problem and checks the codes, the file,
 * the OS code and the wording of the resulting fault. kNone has no row, as it stands for no
 * problem.
 */
#include "settings/journal_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tables/driver_codes.h"

namespace dok {
namespace {

// Each problem becomes the fault of its kind, naming the file, its sentence in the description
// (which holds no ";": the box splits its text there).
TEST(JournalMessages, EachProblemIsTheFaultOfItsKind) {
  // Nothing ties this table to the enumeration: a new problem goes untested until a row is added
  // by hand.
  const struct {
    JournalProblem problem;
    int gen_code, sub_code;
    // A fragment that must occur in the description. Where it starts with "(" followed by the
    // sentence itself, it also proves that no lead-in comes before it, as for kDamaged.
    const char* says;
  } cases[] = {
      {JournalProblem::kUnreadable, gen::kRead, dbfntx::kSubRead, "(it cannot be read)"},
      {JournalProblem::kForeign, gen::kCorruption, dbfntx::kSubJournal,
       "(the import journal does not fit: it is not a journal of an import"},
      {JournalProblem::kDamaged, gen::kCorruption, dbfntx::kSubJournal,
       "(it is damaged before its end"},
      {JournalProblem::kMissing, gen::kCorruption, dbfntx::kSubJournal, "it is missing"},
      {JournalProblem::kLonger, gen::kCorruption, dbfntx::kSubJournal, "it is longer"},
      {JournalProblem::kShorter, gen::kCorruption, dbfntx::kSubJournal, "it is shorter"},
      {JournalProblem::kHeaderChanged, gen::kCorruption, dbfntx::kSubJournal, "its header"},
      {JournalProblem::kMadeSince, gen::kCorruption, dbfntx::kSubJournal, "made after"},
      {JournalProblem::kRemovedSince, gen::kCorruption, dbfntx::kSubJournal, "removed after"},
      {JournalProblem::kChangedSince, gen::kCorruption, dbfntx::kSubJournal, "nothing was undone"},
      {JournalProblem::kNothingToUndo, gen::kCorruption, dbfntx::kSubJournal, "no import to undo"},
      {JournalProblem::kCannotWrite, gen::kWrite, dbfntx::kSubWrite, "(it cannot be written)"},
      {JournalProblem::kCannotRemove, gen::kWrite, dbfntx::kSubWrite, "(it cannot be removed)"},
  };
  for (const auto& c : cases) {
    // OS code 5 is an arbitrary nonzero value that must arrive unchanged in the fault.
    const Fault f = journal_fault({.file = "dok.jnl", .problem = c.problem, .os_code = 5});
    // Puts the description into any failure below, which tells the rows apart.
    SCOPED_TRACE(f.description);
    EXPECT_EQ(f.gen_code, c.gen_code);
    EXPECT_EQ(f.sub_code, c.sub_code);
    EXPECT_EQ(f.file_name, "dok.jnl");
    EXPECT_EQ(f.os_code, 5);
    // "Error DBFNTX/" is 13 characters long; the sub code follows it.
    EXPECT_EQ(fault_message(f).substr(0, 13), "Error DBFNTX/");
    EXPECT_NE(f.description.find(c.says), std::string::npos);
    // Searches the whole description, so the text make_fault put there is covered as well as the
    // added sentence.
    EXPECT_EQ(f.description.find(';'), std::string::npos);
  }
}

}  // namespace
}  // namespace dok
