#include "tables/journal.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "fs/names.h"
#include "tables/driver_codes.h"
#include "tables/open_retry.h"

namespace dok {

namespace {

constexpr char kMagic[] = "DOKJNL1\n";
constexpr size_t kMagicSize = 8;
constexpr size_t kRecordHead = 5;   // type byte and length
constexpr size_t kRecordCheck = 8;  // the check behind the payload
constexpr uint64_t kChunk = 1u << 20;

std::string journal_name(const std::string& table) {
  return table + kJournalExtension;
}

// The three files of a table, in the order a group writes them, with the part of their header
// an import may change.
struct TableFile {
  const char* extension;
  uint32_t live_begin, live_end;
};
constexpr TableFile kTableFiles[] = {
    {".dbt", 0, 4},   // the next free block
    {".dbf", 1, 8},   // the date of the last change and the record count
    {".ntx", 0, 12},  // flags, version, root and free list
};

void put_u8(std::string& out, uint8_t v) {
  out.push_back(static_cast<char>(v));
}
void put_u32(std::string& out, uint32_t v) {
  char b[4];
  put_le32(b, v);
  out.append(b, 4);
}
void put_u64(std::string& out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}
void put_bytes(std::string& out, std::string_view bytes) {
  put_u32(out, static_cast<uint32_t>(bytes.size()));
  out.append(bytes);
}

// Reads what put_* wrote; every read past the end sets failed.
struct Reader {
  std::string_view in;
  bool failed = false;
  bool take(size_t n, const char** p) {
    if (failed || in.size() < n) {
      failed = true;
      return false;
    }
    *p = in.data();
    in.remove_prefix(n);
    return true;
  }
  uint8_t u8() {
    const char* p = nullptr;
    return take(1, &p) ? static_cast<uint8_t>(*p) : 0;
  }
  uint32_t u32() {
    const char* p = nullptr;
    return take(4, &p) ? get_le32(p) : 0;
  }
  uint64_t u64() {
    const uint64_t lo = u32();
    return lo | (uint64_t{u32()} << 32);
  }
  std::string bytes() {
    const uint32_t n = u32();
    const char* p = nullptr;
    return take(n, &p) ? std::string(p, n) : std::string();
  }
};

std::string record(char type, const std::string& payload) {
  std::string out;
  out.reserve(kRecordHead + payload.size() + kRecordCheck);
  put_u8(out, static_cast<uint8_t>(type));
  put_u32(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  put_u64(out, journal_checksum(out.data(), out.size()));
  return out;
}

// Reads all of a file into *out.
int read_all(File& f, std::string* out) {
  uint64_t size = 0;
  int rc = f.size(&size);
  if (rc != os::kOk) return rc;
  out->resize(size);
  size_t got = 0;
  rc = size ? f.read_at(0, out->data(), size, &got) : os::kOk;
  if (rc == os::kOk && got != size) rc = os::kReadFault;
  return rc;
}

// Reads exactly n bytes at offset.
int read_exactly(File& f, uint64_t offset, size_t n, std::string* out) {
  out->resize(n);
  size_t got = 0;
  const int rc = n ? f.read_at(offset, out->data(), n, &got) : os::kOk;
  if (rc != os::kOk) return rc;
  return got == n ? os::kOk : os::kReadFault;
}

// The checksum of what an undo would put back or cut away: the ranges the journal holds the
// original bytes of, and what lies beyond the original size, as the file holds them now (in
// windows that take in gaps of less than 64 KiB: a change there is seen too). A change anywhere
// else is not the import's, and an undo leaves it.
int touched_checksum(File& f, const ByteRanges& saved, uint64_t orig, uint64_t size,
                     uint64_t* out) {
  constexpr uint64_t kGap = 64 * 1024;
  std::vector<std::pair<uint64_t, uint64_t>> windows;
  auto take = [&](uint64_t b, uint64_t e) {
    e = std::min(e, size);
    if (b >= e) return;
    if (!windows.empty() && b <= windows.back().second + kGap) {
      windows.back().second = std::max(windows.back().second, e);
    } else {
      windows.emplace_back(b, e);
    }
  };
  saved.for_each(take);
  take(orig, size);
  std::string chunk;
  uint64_t h = size;
  for (const auto& [b, e] : windows) {
    for (uint64_t at = b; at < e; at += kChunk) {
      const size_t n = static_cast<size_t>(std::min(kChunk, e - at));
      const int rc = read_exactly(f, at, n, &chunk);
      if (rc != os::kOk) return rc;
      h = journal_checksum(chunk.data(), n, h ^ at);
    }
  }
  *out = h;
  return os::kOk;
}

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

uint64_t journal_checksum(const void* data, size_t n, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ n;
  auto mix = [&h](uint64_t w) {
    h ^= w;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    mix(w);
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < n; ++k) tail |= uint64_t{p[i + k]} << (8 * k);
  mix(tail ^ 0xFF);
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

// --- ByteRanges ---

void ByteRanges::add(uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin()) {
    auto prev = std::prev(it);
    if (prev->second >= begin) {
      begin = prev->first;
      end = std::max(end, prev->second);
      it = ranges_.erase(prev);
    }
  }
  while (it != ranges_.end() && it->first <= end) {
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  ranges_.emplace(begin, end);
}

bool ByteRanges::covers(uint64_t begin, uint64_t end) const {
  if (begin >= end) return true;
  auto it = ranges_.upper_bound(begin);
  if (it == ranges_.begin()) return false;
  --it;
  return it->first <= begin && it->second >= end;  // ranges never touch: one must hold it all
}

std::vector<std::pair<uint64_t, uint64_t>> ByteRanges::missing(uint64_t begin, uint64_t end) const {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  if (begin >= end) return out;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin()) --it;
  uint64_t at = begin;
  for (; it != ranges_.end() && it->first < end; ++it) {
    if (it->second <= at) continue;
    if (it->first > at) out.emplace_back(at, it->first);
    at = std::max(at, it->second);
    if (at >= end) break;
  }
  if (at < end) out.emplace_back(at, end);
  return out;
}

// --- Reading a journal ---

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
  *status = JournalStatus::kForeign;
  if (all.size() < kMagicSize || all.compare(0, kMagicSize, kMagic) != 0) return os::kOk;
  std::string_view rest = std::string_view(all).substr(kMagicSize);
  bool first = true;
  while (rest.size() >= kRecordHead + kRecordCheck) {
    const char type = rest[0];
    const uint32_t len = get_le32(rest.data() + 1);
    if (rest.size() - kRecordHead - kRecordCheck < len) break;
    const size_t whole = kRecordHead + len;
    const uint64_t check =
        get_le32(rest.data() + whole) | (uint64_t{get_le32(rest.data() + whole + 4)} << 32);
    if (journal_checksum(rest.data(), whole) != check) break;
    Reader r{rest.substr(kRecordHead, len)};
    rest.remove_prefix(whole + kRecordCheck);
    if (first != (type == 'H')) break;
    first = false;
    if (type == 'H') {
      const uint8_t n = r.u8();
      for (uint8_t i = 0; i < n && !r.failed; ++i) {
        JournalContents::FileInfo fi;
        fi.name = r.bytes();
        fi.existed = r.u8() != 0;
        fi.size = r.u64();
        fi.live_begin = r.u32();
        fi.live_end = r.u32();
        fi.header = r.bytes();
        fi.bound = fi.size;
        if (!fi.header.empty()) out->images.push_back({i, 0, fi.header});
        out->files.push_back(std::move(fi));
      }
    } else if (type == 'G') {
      r.u32();  // the group's number
      for (auto& fi : out->files) {
        fi.bound = std::max(fi.bound, r.u64());
        const bool replaced = r.u8() != 0;
        fi.replaced = fi.replaced || replaced;
      }
      const uint32_t n = r.u32();
      for (uint32_t i = 0; i < n && !r.failed; ++i) {
        JournalContents::Image im;
        im.file = r.u8();
        im.offset = r.u64();
        im.bytes = r.bytes();
        if (im.file >= out->files.size()) r.failed = true;
        if (!r.failed) out->images.push_back(std::move(im));
      }
    } else if (type == 'C') {
      for (size_t i = 0; i < out->files.size(); ++i) {
        JournalContents::Final fin;
        fin.exists = r.u8() != 0;
        fin.size = r.u64();
        fin.checksum = r.u64();
        out->committed.push_back(fin);
      }
    } else if (type == 'U') {
      out->undo_begun = true;
    } else {
      r.failed = true;
    }
    if (r.failed) {
      *status = JournalStatus::kForeign;
      return os::kOk;
    }
  }
  if (first) return os::kOk;  // not even the files: no journal of ours
  *status = out->undo_begun          ? JournalStatus::kUndoBegun
            : out->committed.empty() ? JournalStatus::kOpen
                                     : JournalStatus::kCommitted;
  return os::kOk;
}

// --- Putting the files back ---

namespace {

// The ranges of file i the images hold.
ByteRanges saved_ranges(const JournalContents& j, size_t i) {
  ByteRanges r;
  for (const auto& im : j.images)
    if (im.file == i) r.add(im.offset, im.offset + im.bytes.size());
  return r;
}

// Whether the journal can be applied to the files as they are: what is wrong, or empty.
JournalRestore check_fit(FileSystem& fs, const JournalContents& j) {
  JournalRestore r;
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto& fi = j.files[i];
    if (!fi.existed) continue;  // removed, whatever it holds
    if (fi.replaced) continue;  // all of it is in the journal, whatever took its place
    const ByteRanges saved = saved_ranges(j, i);
    r.file = fi.name;
    if (!fs.exists(fi.name)) {
      if (saved.covers(0, fi.size)) continue;  // made again from the journal
      r.problem = "it is missing";
      return r;
    }
    std::unique_ptr<File> f;
    r.os_code = fs.open(fi.name, OpenMode::kSharedReadOnly, &f);
    uint64_t size = 0;
    if (r.os_code == os::kOk) r.os_code = f->size(&size);
    if (r.os_code != os::kOk) {
      r.problem = "it cannot be read";
      return r;
    }
    if (size > fi.bound) {
      r.problem = "it is longer than the import could have left it: it was changed since";
      return r;
    }
    if (size < fi.size && !saved.covers(size, fi.size)) {
      r.problem = "it is shorter than before the import and the journal lacks the bytes";
      return r;
    }
    std::string head;
    const uint64_t n = std::min<uint64_t>(size, fi.header.size());
    r.os_code = read_exactly(*f, 0, static_cast<size_t>(n), &head);
    if (r.os_code != os::kOk) {
      r.problem = "it cannot be read";
      return r;
    }
    for (size_t b = 0; b < n; ++b) {
      if ((b < fi.live_begin || b >= fi.live_end) && head[b] != fi.header[b]) {
        r.problem = "its header is not the one the import began with: it was changed since";
        return r;
      }
    }
  }
  return {};
}

// Writes the original bytes back, cuts the files to their sizes, removes the ones the import
// made, syncs, and removes the journal.
JournalRestore restore(FileSystem& fs, const std::string& table, const JournalContents& j) {
  JournalRestore r;
  std::string named;  // a file removed or made again here, whose name must be synced
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto& fi = j.files[i];
    r.file = fi.name;
    if (!fi.existed) {
      if (fs.exists(fi.name)) {
        r.os_code = fs.erase(fi.name);
        named = fi.name;
      }
      if (r.os_code != os::kOk) {
        r.problem = "it cannot be removed";
        return r;
      }
      continue;
    }
    std::unique_ptr<File> f;
    const bool exists = fs.exists(fi.name);
    if (!exists) named = fi.name;
    r.os_code =
        exists ? fs.open(fi.name, OpenMode::kExclusiveReadWrite, &f) : fs.create(fi.name, &f);
    for (const auto& im : j.images) {
      if (r.os_code != os::kOk) break;
      if (im.file == i) r.os_code = f->write_at(im.offset, im.bytes.data(), im.bytes.size());
    }
    if (r.os_code == os::kOk) r.os_code = f->truncate(fi.size);
    if (r.os_code == os::kOk) r.os_code = f->flush();
    if (r.os_code != os::kOk) {
      r.problem = "it cannot be written";
      return r;
    }
  }
  // The files' names as the journal gave them back are on the disk before the journal goes.
  if (!named.empty()) {
    r.file = named;
    r.os_code = fs.sync_directory_of(named);
    if (r.os_code != os::kOk) {
      r.problem = "it cannot be written";
      return r;
    }
  }
  r.file = journal_name(table);
  r.os_code = fs.erase(r.file);
  if (r.os_code == os::kOk) r.os_code = fs.sync_directory_of(r.file);
  if (r.os_code != os::kOk) {
    r.problem = "it cannot be removed";
    return r;
  }
  r = {};
  r.done = true;
  return r;
}

JournalRestore unreadable(const std::string& table, int rc) {
  JournalRestore r;
  r.file = journal_name(table);
  r.os_code = rc;
  r.problem = "it cannot be read";
  return r;
}

JournalRestore foreign(const std::string& table) {
  JournalRestore r;
  r.file = journal_name(table);
  r.problem = "it is not a journal of an import: move it away to go on";
  return r;
}

}  // namespace

JournalRestore roll_back_interrupted(FileSystem& fs, const std::string& table) {
  JournalStatus status{};
  JournalContents j;
  if (const int rc = read_journal(fs, table, &status, &j); rc != os::kOk)
    return unreadable(table, rc);
  if (status == JournalStatus::kForeign) return foreign(table);
  if (status != JournalStatus::kOpen && status != JournalStatus::kUndoBegun) return {};
  if (JournalRestore r = check_fit(fs, j); !r.problem.empty()) return r;
  return restore(fs, table, j);
}

JournalRestore undo_last_import(FileSystem& fs, const std::string& table) {
  JournalStatus status{};
  JournalContents j;
  if (const int rc = read_journal(fs, table, &status, &j); rc != os::kOk)
    return unreadable(table, rc);
  JournalRestore r;
  r.file = journal_name(table);
  switch (status) {
    case JournalStatus::kForeign:
      return foreign(table);
    case JournalStatus::kNone:
      r.problem = "there is no import to undo (it was undone already, or none ran here)";
      return r;
    case JournalStatus::kOpen:
    case JournalStatus::kUndoBegun:
      return roll_back_interrupted(fs, table);
    case JournalStatus::kCommitted:
      break;
  }
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto& fi = j.files[i];
    const auto& fin = j.committed[i];
    r.file = fi.name;
    const bool exists = fs.exists(fi.name);
    if (exists != fin.exists) {
      r.problem = exists ? "it was made after the import" : "it was removed after the import";
      return r;
    }
    if (!exists) continue;
    std::unique_ptr<File> f;
    r.os_code = fs.open(fi.name, OpenMode::kSharedReadOnly, &f);
    uint64_t size = 0, sum = 0;
    if (r.os_code == os::kOk) r.os_code = f->size(&size);
    if (r.os_code == os::kOk && size == fin.size)
      r.os_code = touched_checksum(*f, saved_ranges(j, i), fi.size, size, &sum);
    if (r.os_code != os::kOk) {
      r.problem = "it cannot be read";
      return r;
    }
    if (size != fin.size || sum != fin.checksum) {
      r.problem = "it was changed after the import: nothing was undone";
      return r;
    }
  }
  // The mark first: an undo stopped half way is finished by the next run.
  std::unique_ptr<File> jf;
  r.file = journal_name(table);
  r.os_code = fs.open(r.file, OpenMode::kExclusiveReadWrite, &jf);
  uint64_t end = 0;
  if (r.os_code == os::kOk) r.os_code = jf->size(&end);
  const std::string mark = record('U', {});
  if (r.os_code == os::kOk) r.os_code = jf->write_at(end, mark.data(), mark.size());
  if (r.os_code == os::kOk) r.os_code = jf->flush();
  if (r.os_code == os::kOk) r.os_code = jf->close();
  if (r.os_code != os::kOk) {
    r.problem = "it cannot be written";
    return r;
  }
  return restore(fs, table, j);
}

Fault journal_fault(const JournalRestore& r) {
  const bool written = r.problem.find("cannot be") != std::string::npos;
  Fault f = make_fault(dbfntx::kSubsystem, written ? gen::kWrite : gen::kCorruption,
                       written ? dbfntx::kSubWrite : dbfntx::kSubJournal, r.file, {}, r.os_code);
  f.description += " (the import journal does not fit: " + r.problem + ")";
  if (written) f.description = fault_description(gen::kWrite) + " (" + r.problem + ")";
  return f;
}

// --- The journalling file system ---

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
  std::map<uint64_t, std::string> pending;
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
  uint64_t bound = 0;
  uint64_t* held = nullptr;      // the bytes all groups hold (the file system's count)
  const bool* broken = nullptr;  // the file system's: its journal failed

  // Puts bytes into the group, merging with what they overlap or touch.
  void put(uint64_t off, const char* p, size_t n) {
    auto it = pending.upper_bound(off);
    if (it != pending.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second.size() >= off) it = prev;  // reaches or touches off
    }
    // No extent holds off: a new one starts there.
    if (it == pending.end() || it->first > off) it = pending.emplace_hint(it, off, std::string());
    std::string& s = it->second;
    const size_t at = static_cast<size_t>(off - it->first);
    *held -= s.size();
    if (s.size() < at + n) s.resize(at + n);
    std::memcpy(s.data() + at, p, n);
    *held += s.size();
    absorb(it);
  }
  // Merges the extents after it that it now overlaps or touches (its bytes win).
  void absorb(std::map<uint64_t, std::string>::iterator it) {
    std::string& s = it->second;
    uint64_t end = it->first + s.size();
    auto next = std::next(it);
    while (next != pending.end() && next->first <= end) {
      const uint64_t next_end = next->first + next->second.size();
      *held -= next->second.size();
      if (next_end > end) {
        *held -= s.size();
        s.append(next->second, static_cast<size_t>(end - next->first));
        *held += s.size();
        end = next_end;
      }
      next = pending.erase(next);
    }
  }
  void cut_to(uint64_t len) {
    if (len < disk_size) cut = std::min(cut.value_or(len), len);
    auto it = pending.lower_bound(len);
    for (auto e = it; e != pending.end(); ++e) *held -= e->second.size();
    pending.erase(it, pending.end());
    if (it = pending.lower_bound(len); it != pending.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second.size() > len) {
        *held -= prev->second.size();
        prev->second.resize(static_cast<size_t>(len - prev->first));
        *held += prev->second.size();
      }
    }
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
      put_u8(images, index);
      put_u64(images, mb);
      put_bytes(images, std::string_view(r.bytes).substr(static_cast<size_t>(mb - off),
                                                         static_cast<size_t>(me - mb)));
      ++image_count;
      saved.add(mb, me);
    }
  }
  void forget_reads() { reads.clear(); }
  void drop_group() {
    for (auto& e : pending) *held -= e.second.size();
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
    const uint64_t end = offset + m;
    auto it = s.pending.upper_bound(offset);
    if (it != s.pending.begin()) --it;
    for (; it != s.pending.end() && it->first < end; ++it) {
      const uint64_t b = std::max(offset, it->first);
      const uint64_t e = std::min(end, it->first + it->second.size());
      if (b < e)
        std::memcpy(out + (b - offset), it->second.data() + (b - it->first),
                    static_cast<size_t>(e - b));
    }
    *got = m;
    return os::kOk;
  }
  int write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!usable()) return os::kInvalidHandle;
    if (broken_or_closed()) return os::kWriteFault;
    JournalFileSystem::Slot& s = *s_;
    if (n == 0) return os::kOk;
    s.take_images(offset, n);
    s.put(offset, static_cast<const char*>(buf), n);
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
  std::string head;
  put_u8(head, static_cast<uint8_t>(std::size(kTableFiles)));
  for (const TableFile& tf : kTableFiles) {
    auto s = std::make_shared<Slot>();
    s->name = table + tf.extension;
    s->extension = tf.extension;
    s->index = static_cast<uint8_t>(slots.size());
    s->held = &held_;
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
    }
    put_bytes(head, s->name);
    put_u8(head, s->existed ? 1 : 0);
    put_u64(head, s->orig);
    put_u32(head, tf.live_begin);
    put_u32(head, tf.live_end);
    put_bytes(head, header);
    slots.push_back(std::move(s));
  }
  // A new journal, whole and synced under a name of its own before it replaces the last one.
  const std::string name = journal_name(table);
  const std::string building = name + ".tmp";
  const std::string bytes = std::string(kMagic, kMagicSize) + record('H', head);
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
  group_seq_ = 0;
  group_start_ms_ = options_.now_ms ? options_.now_ms() : 0;
  return true;
}

bool JournalFileSystem::record_done() {
  if (!journal_) return true;
  ++records_;
  bool full = records_ >= options_.group_records || held_ >= options_.group_bytes;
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
        put_u8(images, static_cast<uint8_t>(i));
        put_u64(images, mb);
        put_bytes(images, bytes);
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
  std::string payload;
  put_u32(payload, ++group_seq_);
  for (auto& s : slots_) {
    put_u64(payload, std::max({s->bound, s->size, s->disk_size}));
    put_u8(payload, s->replaced ? 1 : 0);
  }
  put_u32(payload, image_count);
  payload += images;
  const std::string rec = record('G', payload);
  const std::string jname = journal_name(table_);
  if (!attempt(jname, gen::kWrite, dbfntx::kSubWrite, [&] {
        int rc = journal_->write_at(journal_end_, rec.data(), rec.size());
        if (rc == os::kOk) rc = journal_->flush();
        return rc;
      }))
    return false;
  ++syncs_;
  journal_end_ += rec.size();

  // Then the changes, each file from its end down to its header.
  for (auto& sp : slots_) {
    Slot& s = *sp;
    if (s.pending.empty() && !s.cut && s.size == s.disk_size) continue;
    if (s.cut &&
        !attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] { return s.file->truncate(*s.cut); }))
      return false;
    if (s.cut) s.disk_size = *s.cut;
    s.cut.reset();
    for (auto it = s.pending.rbegin(); it != s.pending.rend(); ++it) {
      if (!attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] {
            return s.file->write_at(it->first, it->second.data(), it->second.size());
          }))
        return false;
      s.disk_size = std::max(s.disk_size, it->first + it->second.size());
    }
    if (s.size != s.disk_size &&
        !attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] { return s.file->truncate(s.size); }))
      return false;
    s.disk_size = s.size;
    for (auto& e : s.pending) held_ -= e.second.size();
    s.pending.clear();
  }
  return true;
}

bool JournalFileSystem::commit() {
  if (!journal_) return true;
  if (broken_ || !write_group(-1)) return false;
  for (auto& sp : slots_)
    if (sp->exists && sp->file) sp->file->start_flush();
  std::string payload;
  for (auto& sp : slots_) {
    Slot& s = *sp;
    uint64_t sum = 0;
    if (s.exists && !attempt(s.name, gen::kWrite, dbfntx::kSubWrite, [&] {
          int rc = open_slot(s);
          if (rc == os::kOk) rc = s.file->flush();
          if (rc == os::kOk) rc = touched_checksum(*s.file, s.saved, s.orig, s.disk_size, &sum);
          return rc;
        }))
      return false;
    if (s.exists) ++syncs_;
    // A file the import made, removed or put in place of its old one: the name is synced too.
    if ((s.exists != s.existed || s.replaced) &&
        !attempt(s.name, gen::kWrite, dbfntx::kSubWrite,
                 [&] { return disk_.sync_directory_of(s.name); }))
      return false;
    put_u8(payload, s.exists ? 1 : 0);
    put_u64(payload, s.exists ? s.disk_size : 0);
    put_u64(payload, sum);
  }
  const std::string rec = record('C', payload);
  if (!attempt(journal_name(table_), gen::kWrite, dbfntx::kSubWrite, [&] {
        int rc = journal_->write_at(journal_end_, rec.data(), rec.size());
        if (rc == os::kOk) rc = journal_->flush();
        return rc;
      }))
    return false;
  ++syncs_;
  // The run holds the table's files to its end, as it held the table: nobody else changes them
  // while it shows its last screen.
  for (auto& sp : slots_)
    if (sp->file) held_files_.push_back(std::move(sp->file));
  end();
  return true;
}

bool JournalFileSystem::abandon() {
  if (!journal_) return true;
  for (auto& s : slots_) s->drop_group();
  end();
  return roll_back_interrupted(disk_, table_).done;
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
  held_ = 0;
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
