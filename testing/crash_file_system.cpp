/*
 * Keeps files as strings in a map and works out what a disk would hold if the run stopped at a
 * chosen change. A mutating call first notes its effect for the power-failure model, then alters
 * the live files, then calls changed(), which takes the snapshot when the count reaches the crash
 * point. That order matters, because a snapshot taken earlier would miss the change, and a record
 * begun later would count it as synced. Records, file numbers and open counts are keyed by the
 * address of a file's string, which stays the same when the file is renamed.
 */
#include "testing/crash_file_system.h"

#include <algorithm>
#include <cstring>

#include "fs/names.h"

namespace dok {

// A handle on one string of the map, not a copy of it, so handles on the same file see each
// other's writes. A null data_ means closed.
class CrashFile final : public PositionedFile {
 public:
  CrashFile(CrashFileSystem& fs, std::string& data) : fs_(fs), data_(&data) { ++fs_.open_[data_]; }
  ~CrashFile() override { close(); }

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!data_) return os::kInvalidHandle;
    // Reading at or past the end succeeds with *got 0, and a read across it is cut: 8 bytes asked
    // at offset 6 of a 10-byte file give 4.
    if (offset < data_->size())
      *got = static_cast<size_t>(std::min<uint64_t>(n, data_->size() - offset));
    if (*got) std::memcpy(buf, data_->data() + offset, *got);
    return os::kOk;
  }
  int write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!data_) return os::kInvalidHandle;
    return fs_.write(*data_, offset, static_cast<const char*>(buf), n);
  }
  int size(uint64_t* out) override {
    *out = data_ ? data_->size() : 0;
    return data_ ? os::kOk : os::kInvalidHandle;
  }
  int truncate(uint64_t length) override {
    if (!data_) return os::kInvalidHandle;
    if (length > fs_.size_limit_) return os::kDiskFull;
    // Noted before the resize, since durable() may begin the record here and takes the present
    // bytes as synced.
    if (fs_.modelling()) fs_.durable(*data_).since.push_back({length, {}, true});
    data_->resize(static_cast<size_t>(length), '\0');
    fs_.changed();
    return os::kOk;
  }
  int flush() override {
    if (!data_) return os::kInvalidHandle;
    fs_.synced(*data_);
    return os::kOk;
  }
  int close() override {
    if (!data_) return os::kInvalidHandle;
    // The entry goes with the last handle, because erase and rename take its mere presence to mean
    // the file is open.
    if (--fs_.open_[data_] == 0) fs_.open_.erase(data_);
    data_ = nullptr;
    return os::kOk;
  }

 private:
  CrashFileSystem& fs_;
  std::string* data_;
};

void CrashFileSystem::crash_after(int nth, int64_t torn) {
  // An absolute count: with 4 changes made, crash_after(7) stops at change 11.
  crash_at_ = changes_ + nth;
  torn_ = torn;
  // tear_in_half sets this again after its call here, so the order there matters.
  half_ = false;
  crashed_ = false;
  torn_write_size_ = 0;
}

void CrashFileSystem::changed() {
  if (++changes_ == crash_at_ && !crashed_) {
    // A kill keeps the live files as they are, while a power failure is rebuilt from the records.
    // The program goes on changing files_ without touching this copy.
    snapshot_ = loss_ == Loss::kKill ? files_ : lossy_disk();
    crashed_ = true;
  }
}

CrashFileSystem::Durable& CrashFileSystem::durable(std::string& data) {
  // A new record takes the file's present bytes as synced, so callers come here before they alter
  // them.
  auto it = durable_.find(&data);
  if (it == durable_.end()) it = durable_.emplace(&data, Durable{data, {}}).first;
  return it->second;
}

void CrashFileSystem::synced(std::string& data) {
  ++syncs_;
  if (!modelling()) return;
  Durable& d = durable(data);
  d.synced = data;
  d.since.clear();
}

uint64_t CrashFileSystem::file_id(const std::string& data) {
  // emplace leaves an existing number alone, so next_id_ moves on only when it was really given
  // out.
  const auto [it, fresh] = ids_.emplace(&data, next_id_);
  if (fresh) ++next_id_;
  return it->second;
}

void CrashFileSystem::name_changed(NameChange change) {
  if (!modelling()) return;
  name_changes_.push_back(std::move(change));
}

void CrashFileSystem::file_gone(std::string& data) {
  // The record is copied out under the file's number before the entries keyed by address are
  // dropped. A later string may be given the same address and would otherwise inherit them.
  if (modelling()) gone_[file_id(data)] = durable(data);
  ids_.erase(&data);
  durable_.erase(&data);
}

CrashFileSystem::Files CrashFileSystem::lossy_disk() const {
  constexpr uint64_t kSector = 512;
  uint64_t state = seed_ * 2654435761u + 1;
  // A linear congruential generator, so the same seed and the same calls give the same disk. The
  // high bits are used because the low ones repeat after short periods.
  const auto next = [&state](uint64_t n) {  // 0..n-1
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  };
  // What the disk holds of a file with this record.
  const auto bytes_of = [&](const Durable& d) {
    std::string bytes = d.synced;
    if (loss_ != Loss::kRandom) return bytes;
    for (const Op& op : d.since) {
      if (op.truncation) {
        if (next(2) == 0) bytes.resize(static_cast<size_t>(op.offset), '\0');
        continue;
      }
      uint64_t keep = op.bytes.size();
      switch (next(3)) {
        case 0:
          keep = 0;
          break;
        case 1:
          break;
        default: {  // torn: up to a sector boundary inside the write
          // A write of 1000 bytes at offset 100 has first 512 and end 1100, so bounds is 2 and
          // keep is 412 or 924. A write that crosses no boundary, such as 50 bytes at 100, has
          // only one choice, and the minimum keeps it whole.
          const uint64_t first = (op.offset / kSector + 1) * kSector;
          const uint64_t end = op.offset + op.bytes.size();
          const uint64_t bounds = end > first ? (end - first) / kSector + 1 : 1;
          keep = std::min<uint64_t>(op.bytes.size(), first + next(bounds) * kSector - op.offset);
          if (tear_inside_sectors_ && next(2) == 0) {
            // ... or anywhere inside the sector that ends there
            const uint64_t cut = op.offset + keep;
            // The sector the cut closes, but not before the write's start. With offset 100 and
            // keep 924 the cut is 1024 and the sector begins at 512, so keep becomes 412 to 923.
            // The minus one puts a cut on a boundary into the sector below it.
            const uint64_t sector = std::max(op.offset, (cut - 1) / kSector * kSector);
            keep = sector + next(cut - sector) - op.offset;
          }
        }
      }
      // A lost write must not lengthen the file either.
      if (keep == 0) continue;
      // When an earlier write that lengthened the file was lost, the gap before this one reads as
      // zeros.
      if (bytes.size() < op.offset + keep)
        bytes.resize(static_cast<size_t>(op.offset + keep), '\0');
      std::memcpy(bytes.data() + op.offset, op.bytes.data(), static_cast<size_t>(keep));
    }
    return bytes;
  };
  const auto live_bytes = [&](const std::string& data) {
    const auto it = durable_.find(&data);
    return it == durable_.end() ? data : bytes_of(it->second);  // untouched: as the test put it
  };
  Files disk;
  if (!names_followed_) {
    for (const auto& [name, data] : files_) disk[name] = live_bytes(data);
    return disk;
  }
  // The names: as at the last syncs, with the first so many changes since.
  Names names = synced_names_;
  // The +1 lets the draw include keeping all of them: 3 changes give 0 to 3.
  const size_t kept = loss_ == Loss::kRandom ? next(name_changes_.size() + 1) : 0;
  for (size_t i = 0; i < kept; ++i) apply(name_changes_[i], &names);
  std::map<uint64_t, const std::string*> live;
  for (const auto& [name, data] : files_) {
    // follow_names and create number the files they see, so a file without a number belongs to no
    // recorded name and is taken over as it is.
    if (const auto it = ids_.find(&data); it != ids_.end()) {
      live[it->second] = &data;
    } else {
      disk[name] = live_bytes(data);  // put there by the test since
    }
  }
  // Bytes are found by number, not by name. If a.tmp was renamed over a.dbf and the rename is
  // lost, a.tmp finds its bytes in the live file now called a.dbf, and a.dbf finds its old ones in
  // gone_.
  for (const auto& [name, id] : names) {
    if (const auto it = live.find(id); it != live.end()) {
      disk[name] = live_bytes(*it->second);
    } else if (const auto g = gone_.find(id); g != gone_.end()) {
      disk[name] = bytes_of(g->second);
    }
  }
  return disk;
}

void CrashFileSystem::apply(const NameChange& change, Names* names) {
  switch (change.kind) {
    case NameChange::kCreate:
      (*names)[change.to] = change.file;
      break;
    case NameChange::kErase:
      names->erase(change.from);
      break;
    case NameChange::kRename: {
      const auto it = names->find(change.from);
      // An unknown source leaves the target alone. Numbers start at 1, so entering a 0 here would
      // name no file.
      if (it == names->end()) break;
      const uint64_t file = it->second;
      names->erase(it);
      (*names)[change.to] = file;
    }
  }
}

void CrashFileSystem::follow_names() {
  // Only the first call takes the names. Later changes are in name_changes_, and taking the names
  // again would count those as synced.
  if (!modelling() || names_followed_) return;
  names_followed_ = true;
  synced_names_.clear();
  for (const auto& [name, data] : files_) synced_names_[name] = file_id(data);
}

int CrashFileSystem::sync_directory(const std::string& dir) {
  ++syncs_;
  std::vector<NameChange> later;
  for (NameChange& c : name_changes_) {
    // A rename belongs to the directory of its new name, so syncing that one settles it, including
    // the removal of the old name.
    const std::string& name = c.kind == NameChange::kErase ? c.from : c.to;
    if (names::directory(name) == dir) {
      apply(c, &synced_names_);
    } else {
      later.push_back(std::move(c));
    }
  }
  name_changes_ = std::move(later);
  return os::kOk;
}

int CrashFileSystem::write(std::string& data, uint64_t offset, const char* bytes, size_t n) {
  // Refused before anything is noted or counted, so a full disk does not bring the crash point
  // nearer.
  if (offset + n > size_limit_) return os::kDiskFull;
  if (modelling()) durable(data).since.push_back({offset, std::string(bytes, n), false});
  auto put = [&](size_t from, size_t count) {
    if (count == 0) return;
    if (data.size() < offset + from + count)
      data.resize(static_cast<size_t>(offset + from + count), '\0');
    std::memcpy(data.data() + offset + from, bytes + from, count);
  };
  // This write is not counted yet, hence the +1.
  if (changes_ + 1 == crash_at_ && torn_ >= 0 && !crashed_) {
    // The bytes that made it before the power failed are all the disk keeps of this write.
    const size_t landed = half_ ? n / 2 : std::min(n, static_cast<size_t>(torn_));
    // The snapshot is taken between the two parts: with torn_ 100, a 512-byte write has 100 bytes
    // in the live files when changed() runs, and the rest follows so the program sees a complete
    // write.
    put(0, landed);
    torn_write_size_ = n;
    changed();
    put(landed, n - landed);
    return os::kOk;
  }
  put(0, n);
  changed();
  return os::kOk;
}

std::unique_ptr<File> CrashFileSystem::make_file(std::string& data) {
  return std::make_unique<CrashFile>(*this, data);
}

bool CrashFileSystem::exists(const std::string& name) {
  return files_.count(name) != 0;
}

int CrashFileSystem::create(const std::string& name, std::unique_ptr<File>* out) {
  const bool made = files_.count(name) == 0;
  // Before files_[name] adds the entry, or the new name would be among the synced ones.
  if (made) follow_names();
  std::string& data = files_[name];
  data.clear();
  if (modelling()) durable_[&data] = Durable{};  // made (or emptied) at once, its bytes unsynced
  // Emptying an existing file keeps its name and number, so only a new name is noted.
  if (made) name_changed({NameChange::kCreate, {}, name, file_id(data)});
  changed();
  *out = make_file(data);
  return os::kOk;
}

int CrashFileSystem::create_new(const std::string& name, OpenMode, std::unique_ptr<File>* out) {
  out->reset();
  if (exists(name)) return os::kFileExists;
  return create(name, out);
}

int CrashFileSystem::open(const std::string& name, OpenMode, std::unique_ptr<File>* out) {
  out->reset();
  auto it = files_.find(name);
  if (it == files_.end()) return os::kFileNotFound;
  *out = make_file(it->second);
  return os::kOk;
}

int CrashFileSystem::erase(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return os::kFileNotFound;
  if (open_.count(&it->second)) return os::kSharingViolation;
  follow_names();
  // Must precede the erase from files_, since it still needs the string and its address.
  file_gone(it->second);
  files_.erase(it);
  name_changed({NameChange::kErase, name, {}, 0});
  changed();
  return os::kOk;
}

int CrashFileSystem::rename(const std::string& from, const std::string& to) {
  // Renaming a file to itself is not counted as a change.
  if (from == to) return files_.count(from) ? os::kOk : os::kFileNotFound;
  auto target = files_.find(to);
  // Only an open target is refused; the source may be open.
  if (target != files_.end() && open_.count(&target->second)) return os::kSharingViolation;
  if (files_.count(from) == 0) return os::kFileNotFound;
  follow_names();
  auto node = files_.extract(from);  // the bytes stay where they are: open files follow them
  if (target != files_.end()) {
    // The replaced file's bytes are kept by number, in case the rename does not reach the disk.
    file_gone(target->second);
    files_.erase(target);
  }
  node.key() = to;
  files_.insert(std::move(node));
  name_changed({NameChange::kRename, from, to, 0});
  changed();
  return os::kOk;
}

// The directory argument is not used: the whole map is listed, in name order.
int CrashFileSystem::list(const std::string&, std::vector<DirEntry>* out) {
  out->clear();
  for (const auto& [name, data] : files_) {
    DirEntry e;
    e.name = name;
    e.regular = true;
    e.hidden = !name.empty() && name[0] == '.';
    e.size = data.size();
    out->push_back(std::move(e));
  }
  return os::kOk;
}

}  // namespace dok
