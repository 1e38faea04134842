// The journalling file system: the table's files seen through the group an import collects,
// and the journal written before each group reaches them.
#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "fs/names.h"
#include "tables/driver_codes.h"
#include "tables/journal.h"
#include "tables/journal_extents.h"
#include "tables/ntx_format.h"
#include "tables/open_retry.h"

namespace dok {

namespace {

// A file's header, as much of it as the file holds: the table's header and field descriptors
// (as long as its header says), the memo file's first block, the index's first page.
int read_header(File& f, const std::string& extension, uint64_t size, std::string* out) {
  uint64_t n = extension == ".dbt" ? 512 : 1024;
  if (extension == ".dbf") {
    n = std::min<uint64_t>(32, size);
    const int rc = read_exactly(f, 0, static_cast<size_t>(n), out);
    if (rc != os::kOk || n < 32) return rc;
    n = std::max<uint64_t>(32, get_le16(out->data() + 8));
  }
  return read_exactly(f, 0, static_cast<size_t>(std::min(n, size)), out);
}

}  // namespace

struct JournalFileSystem::Slot {
  std::string name;
  std::string extension;
  bool live = true;  // false once the journal ended: views then refuse
  bool existed = false;
  uint64_t orig = 0;
  ByteRanges saved;       // of [0, orig): in the journal
  bool replaced = false;  // removed or renamed over, all of the original in the journal
  std::unique_ptr<File> file;
  bool exists = false;
  uint64_t disk_size = 0;       // what the file on disk holds
  uint64_t size = 0;            // what it holds with the group
  std::optional<uint64_t> cut;  // the disk file is cut to this first when the group is written
  ExtentMap pending;            // what the group wrote over the disk file
  // The last small reads of the file's original extent, one per place (by offset): a record, a
  // memo block or an index page is read before it is written, so the bytes a write replaces
  // are mostly here and go into the group's images without a read of their own.
  struct Read {
    uint64_t offset = UINT64_MAX;
    std::string bytes;
  };
  static constexpr size_t kReads = 4096;
  std::vector<Read> reads;
  std::string images;  // the group's original bytes taken at the writes (records as in 'G')
  uint32_t image_count = 0;
  uint8_t index = 0;  // of the slot in the journal
  // What a group writes of the file, in the order of the tiers (see write_group): the memo file
  // all in the first; the table and the index their bodies in the second and [0, head), their
  // header, in the third.
  int body_tier = 1;
  uint64_t head = 0;
  uint64_t bound = 0;
  const bool* broken = nullptr;  // the file system's: its journal failed

  void cut_to(uint64_t len) {
    if (len < disk_size) cut = std::min(cut.value_or(len), len);
    pending.cut_to(len);
    size = len;
    bound = std::max(bound, size);
  }
  static size_t read_slot(uint64_t offset) {
    return static_cast<size_t>((offset ^ (offset >> 12)) % kReads);
  }
  // A read of the disk's bytes [offset, offset + n) of the original extent.
  void remember_read(uint64_t offset, const char* p, size_t n) {
    constexpr size_t kSmallRead = 4096;
    if (n == 0 || n > kSmallRead || offset >= orig) return;
    if (reads.empty()) reads.resize(kReads);
    Read& r = reads[read_slot(offset)];
    r.offset = offset;
    r.bytes.assign(p, static_cast<size_t>(std::min<uint64_t>(n, orig - offset)));
  }
  // A write of [off, off + n): the original bytes it replaces that the journal does not hold yet
  // become images of the group, when a read at off kept them. What is left is read when the
  // group goes out.
  void take_images(uint64_t off, size_t n) {
    const uint64_t e = std::min<uint64_t>(off + n, orig);
    if (off >= e || reads.empty() || saved.covers(off, e)) return;
    const Read& r = reads[read_slot(off)];
    if (r.offset != off || r.bytes.size() < e - off) return;
    for (const auto& [mb, me] : saved.missing(off, e)) {
      append_image(&images, index, mb,
                   std::string_view(r.bytes).substr(static_cast<size_t>(mb - off),
                                                    static_cast<size_t>(me - mb)));
      ++image_count;
      saved.add(mb, me);
    }
  }
  void forget_reads() { reads.clear(); }
  void drop_group() {
    pending.clear();
    cut.reset();
    size = disk_size;
  }
};

// A file of the table as the import sees it: the disk file with the group over it.
class JournalView final : public PositionedFile {
 public:
  explicit JournalView(std::shared_ptr<JournalFileSystem::Slot> s) : s_(std::move(s)) {}

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!usable()) return os::kInvalidHandle;
    JournalFileSystem::Slot& s = *s_;
    if (offset >= s.size) return os::kOk;
    const size_t m = static_cast<size_t>(std::min<uint64_t>(n, s.size - offset));
    char* out = static_cast<char*>(buf);
    // The disk's bytes up to where the group cut it, zeros beyond.
    const uint64_t shown = std::min(s.disk_size, s.cut.value_or(UINT64_MAX));
    size_t from_disk =
        offset < shown ? static_cast<size_t>(std::min<uint64_t>(m, shown - offset)) : 0;
    if (from_disk > 0) {
      size_t read = 0;
      const int rc = s.file->read_at(offset, out, from_disk, &read);
      if (rc != os::kOk) return rc;
      from_disk = read;
      s.remember_read(offset, out, from_disk);
    }
    std::memset(out + from_disk, 0, m - from_disk);
    s.pending.read_over(offset, out, m);
    *got = m;
    return os::kOk;
  }
  int write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!usable()) return os::kInvalidHandle;
    if (broken_or_closed()) return os::kWriteFault;
    JournalFileSystem::Slot& s = *s_;
    if (n == 0) return os::kOk;
    s.take_images(offset, n);
    s.pending.put(offset, static_cast<const char*>(buf), n);
    s.size = std::max(s.size, offset + n);
    s.bound = std::max(s.bound, s.size);
    return os::kOk;
  }
  int size(uint64_t* out) override {
    if (!usable()) return os::kInvalidHandle;
    *out = s_->size;
    return os::kOk;
  }
  int truncate(uint64_t length) override {
    if (!usable()) return os::kInvalidHandle;
    if (broken_or_closed()) return os::kWriteFault;
    s_->cut_to(length);
    return os::kOk;
  }
  // The commit syncs the files: nothing reaches them before.
  int flush() override { return usable() ? os::kOk : os::kInvalidHandle; }
  int close() override {
    closed_ = true;
    return os::kOk;
  }

 private:
  bool usable() const { return !closed_ && s_->live && s_->file; }
  bool broken_or_closed() const { return *s_->broken; }

  std::shared_ptr<JournalFileSystem::Slot> s_;
  bool closed_ = false;
};

}  // namespace dok

namespace dok {

JournalFileSystem::JournalFileSystem(FileSystem& disk, FaultHandler& faults)
    : JournalFileSystem(disk, faults, Options{}) {}

JournalFileSystem::JournalFileSystem(FileSystem& disk, FaultHandler& faults, Options options)
    : disk_(disk), faults_(faults), options_(std::move(options)) {}

JournalFileSystem::~JournalFileSystem() {
  end();
}

JournalFileSystem::Slot* JournalFileSystem::slot(const std::string& name) {
  if (!journal_) return nullptr;
  for (auto& s : slots_)
    if (names::same(s->name, name)) return s.get();
  return nullptr;
}

int JournalFileSystem::open_slot(Slot& s) {
  if (s.file) return os::kOk;
  int rc = disk_.open(s.name, OpenMode::kExclusiveReadWrite, &s.file);
  uint64_t size = 0;
  if (rc == os::kOk) rc = s.file->size(&size);
  if (rc != os::kOk) {
    s.file.reset();
    return rc;
  }
  s.disk_size = s.size = size;
  s.bound = std::max(s.bound, size);
  return os::kOk;
}

bool JournalFileSystem::attempt(const std::string& file, gen::Code code, int sub,
                                const std::function<int()>& op) {
  const int rc = retry_with_faults(faults_, {dbfntx::kSubsystem, code, sub, file}, op);
  if (rc != os::kOk) broken_ = true;
  return rc == os::kOk;
}

bool JournalFileSystem::begin(const std::string& table) {
  end();
  held_files_.clear();
  broken_ = false;
  table_ = table;
  std::vector<std::shared_ptr<Slot>> slots;
  FilesRecord files;
  for (const TableFile& tf : kTableFiles) {
    auto s = std::make_shared<Slot>();
    s->name = table + tf.extension;
    s->extension = tf.extension;
    s->index = static_cast<uint8_t>(slots.size());
    s->broken = &broken_;
    std::string header;
    if (disk_.exists(s->name)) {
      if (!attempt(s->name, gen::kOpen, dbfntx::kSubOpenTable, [&] { return open_slot(*s); }))
        return false;
      s->existed = s->exists = true;
      s->orig = s->disk_size;
      if (!attempt(s->name, gen::kRead, dbfntx::kSubRead,
                   [&] { return read_header(*s->file, s->extension, s->orig, &header); }))
        return false;
      s->saved.add(0, header.size());
      if (s->extension == ".dbf") s->head = header.size();
    }
    if (s->extension == ".dbt") s->body_tier = 0;
    if (s->extension == ".ntx") s->head = ntx::kPageSize;
    files.files.push_back(
        {s->index, std::string(names::base(s->name)), s->existed, s->orig, std::move(header)});
    slots.push_back(std::move(s));
  }
  // A new journal, whole and synced under a name of its own before it replaces the last one.
  const std::string name = journal_name(table);
  const std::string building = name + ".tmp";
  const std::string bytes = std::string(kJournalMagic, kJournalMagicSize) +
                            frame_record(JournalRecordType::kFiles, 0, encode_files(files));
  std::unique_ptr<File> j;
  if (!attempt(name, gen::kCreate, dbfntx::kSubCreateTable,
               [&] {
                 int rc = disk_.create(building, &j);
                 if (rc == os::kOk) rc = j->write_at(0, bytes.data(), bytes.size());
                 if (rc == os::kOk) rc = j->flush();
                 if (rc == os::kOk) ++syncs_;
                 if (rc == os::kOk) rc = disk_.rename(building, name);
                 return rc;
               }) ||
      // Under its name on the disk before any file of the table changes.
      !attempt(name, gen::kWrite, dbfntx::kSubWrite,
               [&] { return disk_.sync_directory_of(name); })) {
    j.reset();
    // What is left under the building name is cut by the next begin's create: no harm if it
    // stays.
    (void)disk_.erase(building);
    for (auto& s : slots) s->file.reset();
    return false;
  }
  slots_ = std::move(slots);
  journal_ = std::move(j);
  journal_end_ = bytes.size();
  records_ = 0;
  sequence_ = 1;
  group_start_ms_ = options_.now_ms ? options_.now_ms() : 0;
  return true;
}

uint64_t JournalFileSystem::held() const {
  uint64_t n = 0;
  for (const auto& s : slots_) n += s->pending.held();
  return n;
}

bool JournalFileSystem::record_done() {
  if (!journal_) return true;
  ++records_;
  bool full = records_ >= options_.group_records || held() >= options_.group_bytes;
  if (!full && options_.now_ms) full = options_.now_ms() - group_start_ms_ >= options_.group_ms;
  return full ? write_group(-1) : true;
}

bool JournalFileSystem::write_group() {
  return write_group(-1);
}

bool JournalFileSystem::write_group(int save_whole) {
  if (!journal_) return true;
  if (broken_) return false;
  // A fault while the group goes out waits for the user: that wait must not start another.
  if (writing_) return true;
  writing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{writing_};

  // The original bytes the group will overwrite or cut: those the writes took, and the rest
  // read now, before anything is written.
  std::string images;
  uint32_t image_count = 0;
  for (auto& s : slots_) {
    images += s->images;
    image_count += s->image_count;
    s->images.clear();
    s->image_count = 0;
  }
  bool changes = false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = *slots_[i];
    auto save = [&](uint64_t b, uint64_t e) {
      e = std::min(e, s.orig);
      if (b >= e || s.saved.covers(b, e)) return true;
      for (const auto& range : s.saved.missing(b, e)) {
        const uint64_t mb = range.first, me = range.second;
        std::string bytes;
        if (!attempt(s.name, gen::kRead, dbfntx::kSubRead, [&] {
              int rc = open_slot(s);
              if (rc == os::kOk)
                rc = read_exactly(*s.file, mb, static_cast<size_t>(me - mb), &bytes);
              return rc;
            }))
          return false;
        append_image(&images, static_cast<uint8_t>(i), mb, bytes);
        ++image_count;
        s.saved.add(mb, me);
      }
      return true;
    };
    for (const auto& [off, bytes] : s.pending)
      if (!save(off, off + bytes.size())) return false;
    if (s.cut && !save(*s.cut, s.disk_size)) return false;
    if (static_cast<int>(i) == save_whole) {
      if (!save(0, s.orig)) return false;
      s.replaced = true;
    }
    changes = changes || !s.pending.empty() || s.cut || s.size != s.disk_size;
  }
  records_ = 0;
  group_start_ms_ = options_.now_ms ? options_.now_ms() : 0;
  if (!changes && image_count == 0) return true;

  // Into the journal, synced, before any of it reaches the files.
  std::vector<GroupRecord::Extent> extents;
  for (auto& s : slots_)
    extents.push_back({std::max({s->bound, s->size, s->disk_size}), s->replaced});
  const std::string rec = frame_record(JournalRecordType::kGroup, sequence_,
                                       encode_group(extents, image_count, images));
  if (!append_record(rec)) return false;

  // Then the changes, in tiers, so that what a pointer leads to is on the disk before the
  // pointer: the suite's other programs know no journal and may read the files as a power
  // failure leaves them, before the next start rolls anything back.
  //   0  the memo file, its blocks and its header: the records point into it;
  //   1  the table's records and the index's pages, and what is cut off or added at the end;
  //   2  the table's header and the index's first page, which count and find them.
  // A tier is synced before the next one when the next has changes. In each tier a file goes
  // from its end down.
  std::vector<Slot*> unsynced;
  for (int tier = 0; tier < 3; ++tier) {
    bool due = false;
    for (auto& sp : slots_) due = due || tier_changes(*sp, tier);
    if (!due) continue;
    for (Slot* s : unsynced) {
      if (!attempt(s->name, gen::kWrite, dbfntx::kSubWrite, [&] { return s->file->flush(); }))
        return false;
      ++syncs_;
    }
    unsynced.clear();
    for (auto& sp : slots_) {
      if (!tier_changes(*sp, tier)) continue;
      if (!write_tier(*sp, tier)) return false;
      unsynced.push_back(sp.get());
    }
  }
  for (auto& sp : slots_) sp->pending.clear();
  return true;
}

bool JournalFileSystem::tier_changes(const Slot& s, int tier) const {
  if (tier == s.body_tier) {
    if (s.cut || s.size != s.disk_size) return true;
    return !s.pending.empty() &&
           s.pending.rbegin()->first + s.pending.rbegin()->second.size() > s.head;
  }
  return tier == 2 && s.head > 0 && !s.pending.empty() && s.pending.begin()->first < s.head;
}

bool JournalFileSystem::write_tier(Slot& s, int tier) {
  const bool body = tier == s.body_tier;
  if (body && s.cut) {
    if (!attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] { return s.file->truncate(*s.cut); }))
      return false;
    s.disk_size = *s.cut;
    s.cut.reset();
  }
  const uint64_t lo = body ? s.head : 0;
  const uint64_t hi = body ? UINT64_MAX : s.head;
  for (auto it = s.pending.rbegin(); it != s.pending.rend(); ++it) {
    const uint64_t b = std::max(lo, it->first);
    const uint64_t e = std::min(hi, it->first + it->second.size());
    if (b >= e) continue;
    if (!attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] {
          return s.file->write_at(b, it->second.data() + (b - it->first),
                                  static_cast<size_t>(e - b));
        }))
      return false;
    s.disk_size = std::max(s.disk_size, e);
  }
  if (body && s.size != s.disk_size) {
    if (!attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] { return s.file->truncate(s.size); }))
      return false;
    s.disk_size = s.size;
  }
  return true;
}

bool JournalFileSystem::append_record(const std::string& rec) {
  if (!attempt(journal_name(table_), gen::kWrite, dbfntx::kSubWrite, [&] {
        int rc = journal_->write_at(journal_end_, rec.data(), rec.size());
        if (rc == os::kOk) rc = journal_->flush();
        return rc;
      }))
    return false;
  ++syncs_;
  ++sequence_;
  journal_end_ += rec.size();
  return true;
}

bool JournalFileSystem::commit() {
  if (!journal_) return true;
  if (broken_ || !write_group(-1)) return false;
  for (auto& sp : slots_)
    if (sp->exists && sp->file) sp->file->start_flush();
  CommitRecord commit;
  for (auto& sp : slots_) {
    Slot& s = *sp;
    uint64_t sum = 0;
    if (s.exists && !attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] {
          int rc = open_slot(s);
          if (rc == os::kOk) rc = s.file->flush();
          if (rc == os::kOk) rc = commit_checksum(*s.file, s.saved, s.orig, s.disk_size, &sum);
          return rc;
        }))
      return false;
    if (s.exists) ++syncs_;
    // A file the import made, removed or put in place of its old one: the name is synced too.
    if ((s.exists != s.existed || s.replaced) &&
        !attempt(s.name, gen::kWrite, dbfntx::kSubWrite,
                 [&] { return disk_.sync_directory_of(s.name); }))
      return false;
    commit.files.push_back({s.exists, s.exists ? s.disk_size : 0, sum});
  }
  const std::string rec =
      frame_record(JournalRecordType::kCommit, sequence_, encode_commit(commit));
  if (!append_record(rec)) return false;
  // The run holds the table's files to its end, as it held the table: nobody else changes them
  // while it shows its last screen.
  for (auto& sp : slots_)
    if (sp->file) held_files_.push_back(std::move(sp->file));
  end();
  return true;
}

JournalRestore JournalFileSystem::abandon() {
  if (!journal_) return {};
  for (auto& s : slots_) s->drop_group();
  end();
  return roll_back_interrupted(disk_, table_);
}

void JournalFileSystem::end() {
  for (auto& s : slots_) {
    s->drop_group();
    s->live = false;
    // Committed and synced, or to be rolled back from the journal: a close loses nothing.
    if (s->file) (void)s->file->close();
    s->file.reset();
  }
  slots_.clear();
  if (journal_) (void)journal_->close();  // every record that counts was synced
  journal_.reset();
}

int JournalFileSystem::view(const std::shared_ptr<Slot>& s, std::unique_ptr<File>* out) {
  const int rc = open_slot(*s);
  if (rc != os::kOk) return rc;
  *out = std::make_unique<JournalView>(s);
  return os::kOk;
}

namespace {
std::shared_ptr<JournalFileSystem::Slot> find(
    const std::vector<std::shared_ptr<JournalFileSystem::Slot>>& slots,
    JournalFileSystem::Slot* s) {
  for (auto& p : slots)
    if (p.get() == s) return p;
  return nullptr;
}
}  // namespace

bool JournalFileSystem::exists(const std::string& name) {
  if (Slot* s = slot(name)) return s->exists;
  return disk_.exists(name);
}

int JournalFileSystem::create(const std::string& name, std::unique_ptr<File>* out) {
  Slot* s = slot(name);
  if (!s) return disk_.create(name, out);
  if (broken_) return os::kWriteFault;
  if (!s->exists) {
    // A file the import makes: the rollback removes it.
    const int rc = disk_.create(name, &s->file);
    if (rc != os::kOk) return rc;
    s->exists = true;
    s->disk_size = s->size = 0;
  }
  const int rc = view(find(slots_, s), out);
  if (rc == os::kOk) s->cut_to(0);
  return rc;
}

int JournalFileSystem::create_new(const std::string& name, OpenMode mode,
                                  std::unique_ptr<File>* out) {
  Slot* s = slot(name);
  if (!s) return disk_.create_new(name, mode, out);
  if (s->exists) return os::kFileExists;
  return create(name, out);
}

int JournalFileSystem::open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) {
  Slot* s = slot(name);
  if (!s) return disk_.open(name, mode, out);
  if (!s->exists) return os::kFileNotFound;
  return view(find(slots_, s), out);
}

// Before a file of the table is removed or renamed over: the group goes out with all that is
// left of the file's original bytes, and its handle is closed.
bool JournalFileSystem::save_and_release(Slot& s) {
  if (!write_group(s.index)) return false;
  s.drop_group();
  s.forget_reads();
  if (s.file) (void)s.file->close();  // the file is about to go, all of it in the journal
  s.file.reset();
  return true;
}

int JournalFileSystem::erase(const std::string& name) {
  Slot* s = slot(name);
  if (!s) return disk_.erase(name);
  if (!s->exists) return os::kFileNotFound;
  if (!save_and_release(*s)) return os::kWriteFault;
  const int rc = disk_.erase(name);
  if (rc == os::kOk) {
    s->exists = false;
    s->disk_size = s->size = 0;
  }
  return rc;
}

int JournalFileSystem::rename(const std::string& from, const std::string& to) {
  Slot* target = slot(to);
  Slot* source = slot(from);
  if (!target && !source) return disk_.rename(from, to);
  for (Slot* s : {source, target})
    if (s && !save_and_release(*s)) return os::kWriteFault;
  const int rc = disk_.rename(from, to);
  if (rc != os::kOk) return rc;
  if (source) source->exists = false;
  if (target) {
    // A file of its own now, all of the old one in the journal: opened afresh when asked for.
    target->exists = true;
    target->disk_size = target->size = 0;
  }
  return rc;
}

}  // namespace dok
