// A preview of an import: the run works on copies of the table's files, the files themselves
// are never written.
//
//   PreviewFileSystem preview(disk);       // passes every call through to disk
//   preview.begin("dok");                  // dok.dbf, .dbt, .ntx held, copied, mapped
//   ... the whole import, on dok.preview.dbf, .dbt, .ntx ...
//   preview.end();                         // the copies removed, the originals let go
//
// From begin() to end() the table's own files (NAME.dbf, NAME.dbt, NAME.ntx; the letter case
// of a name does not count) are held open exclusively, so nobody changes them while the preview
// looks at them, and every call that names one of them, or the index under construction
// (NAME.ntx.tmp), goes to its copy instead:
//
//   name the run uses     file on the disk
//   -------------------   ----------------------------------------------------------
//   NAME.dbf              NAME.preview.dbf   copy of NAME.dbf made by begin()
//   NAME.dbt              NAME.preview.dbt   copy of NAME.dbt (none when it has no memo file)
//   NAME.ntx              NAME.preview.ntx   copy of NAME.ntx (none when it has no index)
//   NAME.ntx.tmp          NAME.preview.ntx.tmp
//
// A copy left by a preview that was killed is replaced by the next begin() (or removed, when
// the table has no such file). Every other name passes through unchanged.
//
// The copies are thrown away at the end, so nothing written to them needs to reach the disk: a
// flush of a copy does nothing (syncing tens of megabytes of copy would cost more than the
// whole import).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace dok {

// Why begin() failed: the file concerned and the OS code.
struct PreviewProblem {
  std::string file;
  int os_code = os::kOk;
  bool original = false;  // the table's own file could not be held (else: its copy not made)
};

class PreviewFileSystem final : public FileSystem {
 public:
  explicit PreviewFileSystem(FileSystem& disk) : disk_(disk) {}
  // Ends a preview still running.
  ~PreviewFileSystem() override { end(); }
  PreviewFileSystem(const PreviewFileSystem&) = delete;
  PreviewFileSystem& operator=(const PreviewFileSystem&) = delete;

  // Starts the preview of table NAME: its files held and copied. False, with *problem filled
  // and nothing held or left behind, when a file could not be held or copied.
  bool begin(const std::string& table, PreviewProblem* problem);
  // The copies removed (all that are there: also ones a killed preview left), the originals let
  // go. Nothing to do when no preview runs. The run must have closed what it opened.
  void end();
  bool previewing() const { return !table_.empty(); }

  // The name of NAME's copy for the extension ext (".dbf" -> "NAME.preview.dbf").
  static std::string copy_name(const std::string& table, const std::string& ext);

  bool exists(const std::string& name) override { return disk_.exists(mapped(name)); }
  int create(const std::string& name, std::unique_ptr<File>* out) override;
  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int erase(const std::string& name) override { return disk_.erase(mapped(name)); }
  int rename(const std::string& from, const std::string& to) override {
    return disk_.rename(mapped(from), mapped(to));
  }
  // The copies stand beside the table: the same folder.
  int sync_directory(const std::string& dir) override { return disk_.sync_directory(dir); }
  int list(const std::string& dir, std::vector<DirEntry>* out) override {
    return disk_.list(dir, out);
  }
  int append(const std::string& name, const void* data, size_t n) override {
    return disk_.append(mapped(name), data, n);
  }
  int hold_directory(const std::string& dir, std::unique_ptr<File>* held) override {
    return disk_.hold_directory(dir, held);
  }

 private:
  // The name a call goes to: the copy's while a preview runs and name is one of the table's.
  std::string mapped(const std::string& name) const;
  // A file opened under name: a copy's flushes dropped.
  int opened(const std::string& name, int rc, std::unique_ptr<File>* out) const;
  // Copies the held original to its copy; the OS code.
  int copy(File& original, const std::string& to);
  // Removes every copy of table that is there.
  void remove_copies(const std::string& table);

  FileSystem& disk_;
  std::string table_;                        // while a preview runs
  std::vector<std::unique_ptr<File>> held_;  // the originals, held exclusively
};

}  // namespace dok
