// A FileSystem held in memory (the one of the tests and fuzz targets) that can stop the world,
// for crash tests: it notes what the disk
// holds at the moment a process would be killed (or the power would fail), while the program
// under test runs on undisturbed; the test then starts the next run from that disk.
//
//   CrashFileSystem fs;
//   fs.files()["dok.dbf"] = ...;          // the disk before the run
//   fs.crash_after(7);                    // killed right after the 7th change
//   fs.crash_after(7, 100);               // the 7th change is a write of which 100 bytes land
//   fs.tear_in_half(7);                   // ... of which the first half lands
//   ... run ...
//   CrashFileSystem::Files disk = fs.disk_after_crash();
//
// With power_failure() the stop is a power failure rather than a kill: only what was synced
// (File::flush, sync_directory) is sure to be on the disk. Each file keeps the bytes of its last
// sync, and of the writes and truncations since then the snapshot keeps what the loss pattern
// says: none of them, all of them, or a seeded random choice in which each write is lost, kept,
// or torn at a 512-byte boundary of the file, and with tear_inside_sectors also at any byte inside
// a sector (each file, and each write, on its own: so writes also reach the disk out of order).
//
// Names are the directory's, and a directory keeps them apart from the bytes: a create, erase or
// rename is on the disk only once sync_directory() of its directory followed it. Until then the
// pattern decides as for writes: none of them (every name as at the directory's last sync: a file
// created since is gone, an erased one is back with what it held at its last sync, a rename is
// undone), all of them, or, randomly, the first so many of them in the order they were made (the
// directory's entries are written in order). A file that lost its name keeps its bytes under the
// name it had. Before the first of them the directory is as the test put it there.
//
// Changes are what alters the disk: write_at, truncate, create, create_new, erase and rename;
// reads and opens of existing files change nothing, so a stop after one of them is the stop
// after the change before it. Nothing is cached between the program and this disk (our File
// has no buffers of its own), so every change that returned has reached it.
//
// Files open through it stay valid across rename; erase (like the real one) refuses a file
// that is open. There are no locks: tests open each file once at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace dok {

class CrashFileSystem final : public FileSystem {
 public:
  using Files = std::map<std::string, std::string>;

  // What a power failure keeps of the changes since a file's last sync.
  enum class Loss {
    kKill,         // everything (a kill, not a power failure: every write that returned is there)
    kAllUnsynced,  // nothing: each file as at its last sync
    kRandom,       // each write lost, kept or torn, by the seed
  };
  // The crash point is a power failure of this pattern; set before the run, since what was not
  // synced is followed from then on.
  void power_failure(Loss loss, uint32_t seed = 0, bool tear_inside_sectors = false) {
    loss_ = loss;
    seed_ = seed;
    tear_inside_sectors_ = tear_inside_sectors;
  }
  // Syncs (File::flush and sync_directory) so far.
  int syncs() const { return syncs_; }

  // The disk as it stands after the nth change from now (1 = the next one). torn >= 0 makes
  // that change, when it is a write, land with only its first `torn` bytes.
  void crash_after(int nth, int64_t torn = -1);
  // The nth change, when a write, lands with the first half of its bytes (rounded down).
  void tear_in_half(int nth) {
    crash_after(nth, 0);
    half_ = true;
  }
  // No file may grow past `bytes`: a write or truncation beyond fails with a full disk, changing
  // nothing (the fuzz targets keep their memory bounded so).
  void limit_file_size(uint64_t bytes) { size_limit_ = bytes; }
  // True once the crash point has passed.
  bool crashed() const { return crashed_; }
  // The disk at the crash point; the live files when it was never reached.
  const Files& disk_after_crash() const { return crashed_ ? snapshot_ : files_; }
  // The live files (open files see changes made here).
  Files& files() { return files_; }
  // Changes made so far.
  int changes() const { return changes_; }
  // Size of the write that was torn (0 when the crash point was not a write).
  size_t torn_write_size() const { return torn_write_size_; }

  bool exists(const std::string& name) override;
  int create(const std::string& name, std::unique_ptr<File>* out) override;
  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int erase(const std::string& name) override;
  int rename(const std::string& from, const std::string& to) override;
  int sync_directory(const std::string& dir) override;
  int list(const std::string& dir, std::vector<DirEntry>* out) override;

 private:
  friend class CrashFile;
  // Counts a change; at the crash point, takes the snapshot.
  void changed();
  // What a file holds for sure, and what changed it since: the cache of the modelled disk.
  struct Op {
    uint64_t offset = 0;  // a write's offset, or a truncation's length
    std::string bytes;
    bool truncation = false;
  };
  struct Durable {
    std::string synced;
    std::vector<Op> since;
  };
  // A create, erase or rename since its directory's last sync. A file is known by a number of its
  // own, which it keeps under every name and after it was erased.
  struct NameChange {
    enum Kind { kCreate, kErase, kRename } kind;
    std::string from, to;  // kCreate: to; kErase: from
    uint64_t file = 0;     // kCreate: the file made
  };
  using Names = std::map<std::string, uint64_t>;  // name -> file
  // The record of a file's bytes, begun with what it holds now when there is none yet.
  Durable& durable(std::string& data);
  bool modelling() const { return loss_ != Loss::kKill; }
  void synced(std::string& data);
  // The number of the file that holds data, given at the first ask.
  uint64_t file_id(const std::string& data);
  // Notes a name change (follow_names() came before it).
  void name_changed(NameChange change);
  // The names as they stand, noted before the first change to them.
  void follow_names();
  static void apply(const NameChange& change, Names* names);
  // A file goes (erased, or renamed over): what its disk holds stays known, for a name that
  // comes back.
  void file_gone(std::string& data);
  // The disk a power failure of loss_ leaves now.
  Files lossy_disk() const;
  std::unique_ptr<File> make_file(std::string& data);
  int write(std::string& data, uint64_t offset, const char* bytes, size_t n);

  Files files_;
  Files snapshot_;
  std::map<const std::string*, int> open_;  // open handles per file
  int changes_ = 0;
  int crash_at_ = 0;
  int64_t torn_ = -1;
  bool half_ = false;
  bool crashed_ = false;
  size_t torn_write_size_ = 0;
  uint64_t size_limit_ = UINT64_MAX;
  Loss loss_ = Loss::kKill;
  uint32_t seed_ = 0;
  bool tear_inside_sectors_ = false;
  int syncs_ = 0;
  std::map<const std::string*, Durable> durable_;  // by the bytes a file's name holds
  std::map<const std::string*, uint64_t> ids_;     // live files by their bytes
  std::map<uint64_t, Durable> gone_;               // erased or replaced files, by number
  uint64_t next_id_ = 1;
  bool names_followed_ = false;           // a name has changed since the run began
  Names synced_names_;                    // the names at the directories' last syncs
  std::vector<NameChange> name_changes_;  // since then, in order
};

}  // namespace dok
