/*
 * Turns the outcome of a journal restore into what the user reads. A problem code first becomes a
 * sentence, which is then put in brackets behind the description that make_fault supplies;
 * fault_message later adds the file name after it. The sentences must stay free of ";" because the
 * error box starts a new line at each one. A successful rollback makes no fault, just a finished
 * line in the chosen language.
 */
#include "settings/journal_messages.h"

#include <string>

#include "tables/driver_codes.h"

namespace dok {

// Returns string literals, so the pointer stays valid and nobody frees it. The switch has no
// default, which lets a compiler warn when a new problem has no sentence.
const char* journal_problem_text(JournalProblem problem) {
  switch (problem) {
    case JournalProblem::kNone:
      return "";
    case JournalProblem::kUnreadable:
      return "it cannot be read";
    case JournalProblem::kForeign:
      return "it is not a journal of an import: move it away to go on";
    case JournalProblem::kDamaged:
      return "it is damaged before its end: nothing was changed, keep a copy of it and move it "
             "away to go on";
    case JournalProblem::kMissing:
      return "it is missing";
    case JournalProblem::kLonger:
      return "it is longer than the import could have left it: it was changed since";
    case JournalProblem::kShorter:
      return "it is shorter than before the import and the journal lacks the bytes";
    case JournalProblem::kHeaderChanged:
      return "its header is not the one the import began with: it was changed since";
    case JournalProblem::kMadeSince:
      return "it was made after the import";
    case JournalProblem::kRemovedSince:
      return "it was removed after the import";
    case JournalProblem::kChangedSince:
      return "it was changed after the import: nothing was undone";
    case JournalProblem::kNothingToUndo:
      return "there is no import to undo (it was undone already, or none ran here)";
    case JournalProblem::kCannotWrite:
      return "it cannot be written";
    case JournalProblem::kCannotRemove:
      return "it cannot be removed";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// Expects a restore that has a problem: kNone would fall into the default branch with an empty
// sentence. For kMissing on dok.dbt the message reads "Error DBFNTX/1030  Corruption detected (the
// import journal does not fit: it is missing): dok.dbt".
Fault journal_fault(const JournalRestore& r) {
  // Held as a std::string so that " (" + text below concatenates; two plain literals could not be
  // added.
  const std::string text = journal_problem_text(r.problem);
  switch (r.problem) {
    case JournalProblem::kUnreadable: {
      Fault f = make_fault(dbfntx::kSubsystem, gen::kRead, dbfntx::kSubRead, r.file, {}, r.os_code);
      f.description += " (" + text + ")";
      return f;
    }
    case JournalProblem::kCannotWrite:
    case JournalProblem::kCannotRemove: {
      Fault f =
          make_fault(dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubWrite, r.file, {}, r.os_code);
      f.description += " (" + text + ")";
      return f;
    }
    // Takes the remaining problems, and would also take a newly added one, as a journal that was
    // not applied.
    default: {
      Fault f = make_fault(dbfntx::kSubsystem, gen::kCorruption, dbfntx::kSubJournal, r.file, {},
                           r.os_code);
      // The sentence for kDamaged already speaks of the journal itself, so it goes without the
      // lead-in about a journal that does not fit.
      f.description += r.problem == JournalProblem::kDamaged
                           ? " (" + text + ")"
                           : " (the import journal does not fit: " + text + ")";
      return f;
    }
  }
}

Fault journal_not_undone_fault(const JournalRestore& r, const std::string& journal) {
  // The journal is the file named here, since it is what remains. The file that blocked the
  // rollback goes into the description, as in "dok.dbt: it cannot be written", and the OS code
  // still belongs to that failure.
  Fault f =
      make_fault(dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubJournal, journal, {}, r.os_code);
  f.description += " (the import could not be undone now, " + r.file + ": " +
                   journal_problem_text(r.problem) + ", the next run undoes it)";
  return f;
}

// table is the bare name without extension, as in "dok". Neither text ends in a line break, so the
// caller adds it.
std::string rollback_done_line(const std::string& table, bool english) {
  return english ? table + kJournalExtension + ": unfinished import undone, " + table + ".dbf, " +
                       table + ".dbt and " + table + ".ntx as before it"
                 : table + kJournalExtension +
                       ": unvollendeter Import zurueckgenommen, DOK-Dateien wie vor ihm";
}

}  // namespace dok
