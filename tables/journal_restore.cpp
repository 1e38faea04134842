// Reading a journal from the disk, and applying it: the rollback of an unfinished import and the
// undo of the last one. Every file touched is one of the table's three, named from the table.
#include <algorithm>

#include "tables/driver_codes.h"
#include "tables/journal.h"

namespace dok {

namespace {

// Reads all of a file into *out.
int read_all(File& f, std::string* out) {
  uint64_t size = 0;
  const int rc = f.size(&size);
  if (rc != os::kOk) return rc;
  return read_exactly(f, 0, static_cast<size_t>(size), out);
}

}  // namespace

int read_journal(FileSystem& fs, const std::string& table, JournalStatus* status,
                 JournalContents* out) {
  *status = JournalStatus::kNone;
  *out = {};
  const std::string name = journal_name(table);
  if (!fs.exists(name)) return os::kOk;
  std::unique_ptr<File> f;
  int rc = fs.open(name, OpenMode::kSharedReadOnly, &f);
  if (rc != os::kOk) return rc;
  std::string all;
  rc = read_all(*f, &all);
  if (rc != os::kOk) return rc;
  *status = decode_journal(all, table, out);
  return os::kOk;
}

namespace {

JournalRestore refusal(std::string file, JournalProblem problem, int os_code = os::kOk) {
  JournalRestore r;
  r.file = std::move(file);
  r.problem = problem;
  r.os_code = os_code;
  return r;
}

// The ranges of file i the images hold.
ByteRanges saved_ranges(const JournalContents& j, size_t i) {
  ByteRanges r;
  for (const auto& im : j.images)
    if (im.file == i) r.add(im.offset, im.offset + im.bytes.size());
  return r;
}

// Whether the journal can be applied to the files as they are: what is wrong, or nothing.
JournalRestore check_fit(FileSystem& fs, const std::string& table, const JournalContents& j) {
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto& fi = j.files[i];
    if (!fi.existed) continue;  // removed, whatever it holds
    if (fi.replaced) continue;  // all of it is in the journal, whatever took its place
    const ByteRanges saved = saved_ranges(j, i);
    const std::string name = table_file_name(table, i);
    if (!fs.exists(name)) {
      if (saved.covers(0, fi.size)) continue;  // made again from the journal
      return refusal(name, JournalProblem::kMissing);
    }
    std::unique_ptr<File> f;
    int rc = fs.open(name, OpenMode::kSharedReadOnly, &f);
    uint64_t size = 0;
    if (rc == os::kOk) rc = f->size(&size);
    if (rc != os::kOk) return refusal(name, JournalProblem::kUnreadable, rc);
    if (size > fi.bound) return refusal(name, JournalProblem::kLonger);
    if (size < fi.size && !saved.covers(size, fi.size))
      return refusal(name, JournalProblem::kShorter);
    std::string head;
    const uint64_t n = std::min<uint64_t>(size, fi.header.size());
    rc = read_exactly(*f, 0, static_cast<size_t>(n), &head);
    if (rc != os::kOk) return refusal(name, JournalProblem::kUnreadable, rc);
    const TableFile& tf = kTableFiles[i];
    for (size_t b = 0; b < n; ++b) {
      if ((b < tf.live_begin || b >= tf.live_end) && head[b] != fi.header[b])
        return refusal(name, JournalProblem::kHeaderChanged);
    }
  }
  return {};
}

// Writes the original bytes back, cuts the files to their sizes, removes the ones the import
// made, syncs, and removes the journal.
JournalRestore restore(FileSystem& fs, const std::string& table, const JournalContents& j) {
  std::string named;  // a file removed or made again here, whose name must be synced
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto& fi = j.files[i];
    const std::string name = table_file_name(table, i);
    const bool exists = fs.exists(name);
    if (!fi.existed) {
      const int rc = exists ? fs.erase(name) : os::kOk;
      if (rc != os::kOk) return refusal(name, JournalProblem::kCannotRemove, rc);
      if (exists) named = name;
      continue;
    }
    if (!exists) named = name;
    std::unique_ptr<File> f;
    int rc = exists ? fs.open(name, OpenMode::kExclusiveReadWrite, &f) : fs.create(name, &f);
    for (const auto& im : j.images) {
      if (rc != os::kOk) break;
      if (im.file == i) rc = f->write_at(im.offset, im.bytes.data(), im.bytes.size());
    }
    if (rc == os::kOk) rc = f->truncate(fi.size);
    if (rc == os::kOk) rc = f->flush();
    if (rc == os::kOk) rc = f->close();
    if (rc != os::kOk) return refusal(name, JournalProblem::kCannotWrite, rc);
  }
  // The files' names as the journal gave them back are on the disk before the journal goes.
  if (!named.empty()) {
    if (const int rc = fs.sync_directory_of(named); rc != os::kOk)
      return refusal(named, JournalProblem::kCannotWrite, rc);
  }
  const std::string journal = journal_name(table);
  int rc = fs.erase(journal);
  if (rc == os::kOk) rc = fs.sync_directory_of(journal);
  if (rc != os::kOk) return refusal(journal, JournalProblem::kCannotRemove, rc);
  JournalRestore r;
  r.done = true;
  return r;
}

// The refusal of a journal that is not to be acted upon; nothing when it is.
JournalRestore not_applicable(const std::string& table, JournalStatus status) {
  switch (status) {
    case JournalStatus::kForeign:
      return refusal(journal_name(table), JournalProblem::kForeign);
    case JournalStatus::kDamaged:
      return refusal(journal_name(table), JournalProblem::kDamaged);
    default:
      return {};
  }
}

// Whether file i is as the committed import left it, as far as the undo is concerned.
JournalRestore unchanged_since(FileSystem& fs, const std::string& table, const JournalContents& j,
                               size_t i) {
  const std::string name = table_file_name(table, i);
  const auto& fin = j.committed[i];
  const bool exists = fs.exists(name);
  if (exists != fin.exists)
    return refusal(name, exists ? JournalProblem::kMadeSince : JournalProblem::kRemovedSince);
  if (!exists) return {};
  std::unique_ptr<File> f;
  int rc = fs.open(name, OpenMode::kSharedReadOnly, &f);
  uint64_t size = 0, sum = 0;
  if (rc == os::kOk) rc = f->size(&size);
  if (rc == os::kOk && size == fin.size)
    rc = commit_checksum(*f, saved_ranges(j, i), j.files[i].size, size, &sum);
  if (rc != os::kOk) return refusal(name, JournalProblem::kUnreadable, rc);
  if (size != fin.size || sum != fin.checksum) return refusal(name, JournalProblem::kChangedSince);
  return {};
}

}  // namespace

JournalRestore roll_back_interrupted(FileSystem& fs, const std::string& table) {
  JournalStatus status{};
  JournalContents j;
  if (const int rc = read_journal(fs, table, &status, &j); rc != os::kOk)
    return refusal(journal_name(table), JournalProblem::kUnreadable, rc);
  if (JournalRestore r = not_applicable(table, status); r.refused()) return r;
  if (status != JournalStatus::kOpen && status != JournalStatus::kUndoBegun) return {};
  if (JournalRestore r = check_fit(fs, table, j); r.refused()) return r;
  return restore(fs, table, j);
}

JournalRestore undo_last_import(FileSystem& fs, const std::string& table) {
  JournalStatus status{};
  JournalContents j;
  const std::string journal = journal_name(table);
  if (const int rc = read_journal(fs, table, &status, &j); rc != os::kOk)
    return refusal(journal, JournalProblem::kUnreadable, rc);
  if (JournalRestore r = not_applicable(table, status); r.refused()) return r;
  if (status == JournalStatus::kNone) return refusal(journal, JournalProblem::kNothingToUndo);
  if (status != JournalStatus::kCommitted) return roll_back_interrupted(fs, table);
  for (size_t i = 0; i < j.files.size(); ++i)
    if (JournalRestore r = unchanged_since(fs, table, j, i); r.refused()) return r;
  // The mark first, behind the whole records: an undo stopped half way is finished by the next
  // run.
  std::unique_ptr<File> jf;
  int rc = fs.open(journal, OpenMode::kExclusiveReadWrite, &jf);
  const std::string mark = frame_record(JournalRecordType::kUndo, j.next_sequence, {});
  if (rc == os::kOk) rc = jf->write_at(j.whole_end, mark.data(), mark.size());
  if (rc == os::kOk) rc = jf->truncate(j.whole_end + mark.size());
  if (rc == os::kOk) rc = jf->flush();
  if (rc == os::kOk) rc = jf->close();
  if (rc != os::kOk) return refusal(journal, JournalProblem::kCannotWrite, rc);
  return restore(fs, table, j);
}

}  // namespace dok
