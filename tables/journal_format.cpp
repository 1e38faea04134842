/*
 * Builds the bytes of an import journal and reads them back, with the checksums that guard both.
 * Outward, a payload from one of the encoders goes through frame_record, which puts a header and
 * two checks around it. Inward, decode_journal walks the bytes: framed_at proves a record whole,
 * then take_record decodes it into a JournalContents. That object is the state carried between
 * records, and what it already holds decides which record may come next. commit_checksum works on
 * a table's file instead and gives the sum that a commit record carries.
 */
#include "tables/journal_format.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "fs/names.h"

namespace dok {

namespace {

constexpr size_t kHeaderCheckAt = 12;  // the header's check, behind the bytes it covers
// The most commit_checksum reads at once. A range that crosses a chunk's end is hashed in two
// parts, so another value here gives other sums, and commit marks already on disk would stop
// matching.
constexpr uint64_t kChunk = 1u << 20;

void put_u8(std::string& out, uint8_t v) {
  out.push_back(static_cast<char>(v));
}
void put_u32(std::string& out, uint32_t v) {
  char b[4];
  put_le32(b, v);
  out.append(b, 4);
}
void put_u64(std::string& out, uint64_t v) {
  char b[8];
  put_le64(b, v);
  out.append(b, 8);
}
void put_bytes(std::string& out, std::string_view bytes) {
  put_u32(out, static_cast<uint32_t>(bytes.size()));
  out.append(bytes);
}

// Reads what put_* wrote; every read past the end sets failed.
struct Reader {
  std::string_view in;
  bool failed = false;
  // Hands out the next n bytes without copying them. A failure sticks: each later take gives
  // nullptr, so a decoder can read a run of fields and ask whole() once at the end.
  const char* take(size_t n) {
    if (failed || in.size() < n) {
      failed = true;
      return nullptr;
    }
    const char* p = in.data();
    in.remove_prefix(n);
    return p;
  }
  uint8_t u8() {
    const char* p = take(1);
    return p ? static_cast<uint8_t>(*p) : 0;
  }
  bool flag() {
    const uint8_t v = u8();
    // A byte other than 0 or 1 fails the whole decode instead of counting as true.
    if (v > 1) failed = true;
    return v == 1;
  }
  uint32_t u32() {
    const char* p = take(4);
    return p ? get_le32(p) : 0;
  }
  uint64_t u64() {
    const char* p = take(8);
    return p ? get_le64(p) : 0;
  }
  std::string bytes() {
    const uint32_t n = u32();
    // The length is held against what is left before a string is made, so a huge bad length fails
    // here and allocates nothing.
    const char* p = take(n);
    return p ? std::string(p, n) : std::string();
  }
  // All of the payload read, nothing past it.
  bool whole() const { return !failed && in.empty(); }
};

uint32_t header_check(const char* header) {
  return static_cast<uint32_t>(journal_checksum(header, kHeaderCheckAt));
}

bool known_type(uint8_t t) {
  // The enum has a fixed underlying type, so the cast is defined for every byte; one that matches
  // no enumerator drops out of the switch.
  switch (static_cast<JournalRecordType>(t)) {
    case JournalRecordType::kFiles:
    case JournalRecordType::kGroup:
    case JournalRecordType::kCommit:
    case JournalRecordType::kUndo:
      return true;
  }
  return false;
}

// A record as it stands in the file.
struct Framed {
  JournalRecordType type{};
  uint32_t sequence = 0;
  // A view into the bytes given to framed_at, valid only as long as they are.
  std::string_view payload;
  size_t size = 0;  // header, payload and check
};

// Whether a whole record (both checks good) starts at `at`.
bool framed_at(std::string_view file, size_t at, Framed* out) {
  // The position is tested first, since the subtraction would wrap for one past the end. The
  // smallest record, with an empty payload, takes 16 + 8 = 24 bytes.
  if (at > file.size() || file.size() - at < kRecordHeaderSize + kRecordCheckSize) return false;
  const char* h = file.data() + at;
  // These cheap tests come before any checksum, which counts when whole_record_after tries one
  // position after another.
  if (h[9] != 0 || h[10] != 0 || h[11] != 0 || !known_type(static_cast<uint8_t>(h[8])))
    return false;
  const uint32_t check = header_check(h);
  if (get_le32(h + kHeaderCheckAt) != check) return false;
  // The length is used only now that the header check has vouched for it. With 40 bytes left from
  // `at`, 16 remain for the payload, so n = 17 is refused.
  const uint64_t n = get_le32(h);
  if (file.size() - at - kRecordHeaderSize - kRecordCheckSize < n) return false;
  const char* payload = h + kRecordHeaderSize;
  if (get_le64(payload + n) != journal_checksum(payload, static_cast<size_t>(n), check))
    return false;
  out->type = static_cast<JournalRecordType>(h[8]);
  out->sequence = get_le32(h + 4);
  out->payload = std::string_view(payload, static_cast<size_t>(n));
  out->size = kRecordHeaderSize + static_cast<size_t>(n) + kRecordCheckSize;
  return true;
}

// Whether a whole record starts anywhere after `at`: then the bad bytes at `at` are damage, not
// the tail a stop left.
bool whole_record_after(std::string_view file, size_t at) {
  Framed f;
  // Goes byte by byte, because a bad record's length cannot tell where the next one starts.
  // Sequence numbers are not looked at: any whole record counts.
  for (size_t p = at + 1; p + kRecordHeaderSize + kRecordCheckSize <= file.size(); ++p)
    if (framed_at(file, p, &f)) return true;
  return false;
}

// Takes one record into *out, in the order the writer keeps: files first, then groups, a commit,
// an undo. kOpen when it fits, kDamaged when it comes out of order, kForeign when it does not
// decode or names other files.
JournalStatus take_record(const Framed& r, const std::string& table, JournalContents* out) {
  const bool first = out->files.empty();
  // The first record must be kFiles and no later one may be; after an undo mark nothing may
  // follow. An accepted kFiles record leaves kTableFileCount entries, so an empty list means that
  // none has been taken yet.
  if (first != (r.type == JournalRecordType::kFiles) || out->undo_begun)
    return JournalStatus::kDamaged;
  switch (r.type) {
    case JournalRecordType::kFiles: {
      FilesRecord files;
      if (!decode_files(r.payload, &files) || files.files.size() != kTableFileCount)
        return JournalStatus::kForeign;
      const std::string_view base = names::base(table);
      for (size_t i = 0; i < kTableFileCount; ++i) {
        const FilesRecord::Entry& e = files.files[i];
        if (e.index != i || !names::same(e.name, std::string(base) + kTableFiles[i].extension) ||
            e.header.size() > e.size || (!e.existed && (e.size != 0 || !e.header.empty())))
          return JournalStatus::kForeign;
        JournalContents::FileInfo fi;
        fi.existed = e.existed;
        // The bound starts at the original size and groups can only raise it.
        fi.size = fi.bound = e.size;
        fi.header = e.header;
        // The header becomes an image at offset 0, so a restore writes it back in the same loop as
        // the groups' images.
        if (!fi.header.empty()) out->images.push_back({e.index, 0, fi.header});
        out->files.push_back(std::move(fi));
      }
      return JournalStatus::kOpen;
    }
    case JournalRecordType::kGroup: {
      if (!out->committed.empty()) return JournalStatus::kDamaged;
      GroupRecord group;
      if (!decode_group(r.payload, &group) || group.files.size() != kTableFileCount)
        return JournalStatus::kForeign;
      for (const GroupRecord::Image& im : group.images) {
        // decode_group has refused any file index out of range, so this lookup stays inside the
        // list.
        const uint64_t orig = out->files[im.file].size;
        // Compares without adding, so a huge offset cannot wrap. For an original size of 100, an
        // image of 20 bytes at offset 90 fails because 20 > 10.
        if (im.offset > orig || im.bytes.size() > orig - im.offset) return JournalStatus::kForeign;
      }
      for (size_t i = 0; i < kTableFileCount; ++i) {
        JournalContents::FileInfo& fi = out->files[i];
        fi.bound = std::max(fi.bound, group.files[i].bound);
        fi.replaced = fi.replaced || group.files[i].replaced;
      }
      for (GroupRecord::Image& im : group.images) out->images.push_back(std::move(im));
      return JournalStatus::kOpen;
    }
    case JournalRecordType::kCommit: {
      if (!out->committed.empty()) return JournalStatus::kDamaged;
      CommitRecord commit;
      if (!decode_commit(r.payload, &commit) || commit.files.size() != kTableFileCount)
        return JournalStatus::kForeign;
      // A non-empty list also serves as the sign that a commit was seen, which the group, commit
      // and undo cases test.
      out->committed = std::move(commit.files);
      return JournalStatus::kOpen;
    }
    case JournalRecordType::kUndo:
      if (out->committed.empty()) return JournalStatus::kDamaged;
      if (!r.payload.empty()) return JournalStatus::kForeign;
      out->undo_begun = true;
      return JournalStatus::kOpen;
  }
  return JournalStatus::kForeign;
}

}  // namespace

std::string journal_name(const std::string& table) {
  return table + kJournalExtension;
}

std::string table_file_name(const std::string& table, size_t index) {
  return table + kTableFiles[index].extension;
}

uint64_t journal_checksum(const void* data, size_t n, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  // The length goes into the start value, so inputs that differ only in trailing zero bytes start
  // from different states. Journals on disk depend on each constant and step here.
  uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ n;
  auto mix = [&h](uint64_t w) {
    h ^= w;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) mix(get_le64(p + i));
  uint64_t tail = 0;
  // Packs the last 0 to 7 bytes, lowest first. For n = 11 the loop above takes bytes 0 to 7, and
  // bytes 8 to 10 land in bits 0 to 23.
  for (size_t k = 0; i + k < n; ++k) tail |= uint64_t{p[i + k]} << (8 * k);
  mix(tail ^ 0xFF);
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

// --- Records ---

std::string encode_files(const FilesRecord& r) {
  std::string out;
  put_u8(out, static_cast<uint8_t>(r.files.size()));
  for (const FilesRecord::Entry& e : r.files) {
    put_u8(out, e.index);
    put_bytes(out, e.name);
    put_u8(out, e.existed ? 1 : 0);
    put_u64(out, e.size);
    put_bytes(out, e.header);
  }
  return out;
}

// The file count is taken as it stands; take_record compares it with kTableFileCount. After a
// false return *out may hold entries read in part.
bool decode_files(std::string_view payload, FilesRecord* out) {
  Reader r{payload};
  *out = {};
  const uint8_t n = r.u8();
  for (uint8_t i = 0; i < n && !r.failed; ++i) {
    FilesRecord::Entry e;
    e.index = r.u8();
    e.name = r.bytes();
    e.existed = r.flag();
    e.size = r.u64();
    e.header = r.bytes();
    out->files.push_back(std::move(e));
  }
  return r.whole();
}

void append_image(std::string* images, uint8_t file, uint64_t offset, std::string_view bytes) {
  put_u8(*images, file);
  put_u64(*images, offset);
  put_bytes(*images, bytes);
}

// No file count is written, so `files` must have kTableFileCount entries, the number decode_group
// reads. `images` is what append_image gathered, and image_count must be the number of calls that
// built it.
std::string encode_group(const std::vector<GroupRecord::Extent>& files, uint32_t image_count,
                         std::string_view images) {
  std::string out;
  out.reserve(files.size() * 9 + 4 + images.size());
  for (const GroupRecord::Extent& e : files) {
    put_u64(out, e.bound);
    put_u8(out, e.replaced ? 1 : 0);
  }
  put_u32(out, image_count);
  out.append(images);
  return out;
}

bool decode_group(std::string_view payload, GroupRecord* out) {
  Reader r{payload};
  *out = {};
  for (size_t i = 0; i < kTableFileCount; ++i) {
    GroupRecord::Extent e;
    e.bound = r.u64();
    e.replaced = r.flag();
    out->files.push_back(e);
  }
  const uint32_t n = r.u32();
  // The count is not used to reserve memory; one that is too large ends the loop when the payload
  // runs out.
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    GroupRecord::Image im;
    im.file = r.u8();
    im.offset = r.u64();
    im.bytes = r.bytes();
    if (im.file >= kTableFileCount) r.failed = true;
    out->images.push_back(std::move(im));
  }
  return r.whole();
}

std::string encode_commit(const CommitRecord& r) {
  std::string out;
  for (const CommitRecord::Final& f : r.files) {
    put_u8(out, f.exists ? 1 : 0);
    put_u64(out, f.size);
    put_u64(out, f.checksum);
  }
  return out;
}

// Each file takes 1 + 8 + 8 = 17 bytes, so a payload for three files is 51 bytes and any other
// length fails.
bool decode_commit(std::string_view payload, CommitRecord* out) {
  Reader r{payload};
  *out = {};
  for (size_t i = 0; i < kTableFileCount; ++i) {
    CommitRecord::Final f;
    f.exists = r.flag();
    f.size = r.u64();
    f.checksum = r.u64();
    out->files.push_back(f);
  }
  return r.whole();
}

std::string frame_record(JournalRecordType type, uint32_t sequence, std::string_view payload) {
  // Filling with zeros also sets bytes 9 to 11, which framed_at requires to be zero.
  std::string out(kRecordHeaderSize, '\0');
  put_le32(out.data(), static_cast<uint32_t>(payload.size()));
  put_le32(out.data() + 4, sequence);
  out[8] = static_cast<char>(type);
  // Must come after length, sequence and type are in place, as it covers them. It then seeds the
  // payload's check, which ties the payload to this header.
  const uint32_t check = header_check(out.data());
  put_le32(out.data() + kHeaderCheckAt, check);
  out.append(payload);
  put_u64(out, journal_checksum(payload.data(), payload.size(), check));
  return out;
}

// --- Reading ---

JournalStatus decode_journal(std::string_view bytes, const std::string& table,
                             JournalContents* out) {
  *out = {};
  if (bytes.size() < kJournalMagicSize ||
      bytes.substr(0, kJournalMagicSize) != std::string_view(kJournalMagic, kJournalMagicSize))
    return JournalStatus::kForeign;
  size_t at = kJournalMagicSize;
  while (at < bytes.size()) {
    Framed r;
    if (!framed_at(bytes, at, &r) || r.sequence != out->next_sequence) {
      // The tail a stop left, or damage with whole records behind it.
      if (whole_record_after(bytes, at)) return JournalStatus::kDamaged;
      // `at` stays at the start of the tail and becomes whole_end, the place where
      // undo_last_import writes its mark over it.
      break;
    }
    if (const JournalStatus s = take_record(r, table, out); s != JournalStatus::kOpen) return s;
    at += r.size;
    ++out->next_sequence;
  }
  if (out->files.empty()) return JournalStatus::kForeign;  // not even the files: none of ours
  out->whole_end = at;
  // The undo is asked about first, because a journal with an undo mark has its commit filled in
  // too.
  return out->undo_begun          ? JournalStatus::kUndoBegun
         : out->committed.empty() ? JournalStatus::kOpen
                                  : JournalStatus::kCommitted;
}

// --- The commit mark's checksum ---

int read_exactly(File& f, uint64_t offset, size_t n, std::string* out) {
  out->resize(n);
  size_t got = 0;
  // Zero bytes succeed without touching the file.
  const int rc = n ? f.read_at(offset, out->data(), n, &got) : os::kOk;
  if (rc != os::kOk) return rc;
  return got == n ? os::kOk : os::kReadFault;
}

int commit_checksum(File& f, const ByteRanges& saved, uint64_t orig, uint64_t size, uint64_t* out) {
  // The ranges are read in windows that take in gaps of less than 64 KiB (fewer reads), but
  // only the ranges' own bytes go into the sum.
  constexpr uint64_t kGap = 64 * 1024;
  // Ranges are clipped to the present size, and those wholly past it drop out. The joining below
  // counts on for_each giving them in ascending order.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  saved.for_each([&](uint64_t b, uint64_t e) {
    e = std::min(e, size);
    if (b < e) ranges.emplace_back(b, e);
  });
  if (orig < size) {
    // Joins the growth to a last range that reaches the original size. With orig 100 and size 150,
    // a saved 80 to 100 becomes 80 to 150, while a saved 0 to 10 stays and 100 to 150 is added.
    if (!ranges.empty() && ranges.back().second >= orig) {
      ranges.back().second = size;
    } else {
      ranges.emplace_back(orig, size);
    }
  }
  std::string chunk;
  // Starting from the size makes it count even when there is no range to read.
  uint64_t h = size;
  // Each pass reads one window. Ranges 0 to 100 and 5000 to 5100 share one, since the gap is under
  // 64 KiB. Chunks are counted from the window's start, so kGap too affects where a long range is
  // split, and with it the sum.
  for (size_t first = 0; first < ranges.size();) {
    size_t last = first;
    while (last + 1 < ranges.size() && ranges[last + 1].first < ranges[last].second + kGap) ++last;
    const uint64_t wb = ranges[first].first, we = ranges[last].second;
    // The first range not yet wholly behind the chunk; it only moves forward, so finished ranges
    // are not visited again for later chunks.
    size_t i = first;
    for (uint64_t at = wb; at < we; at += kChunk) {
      const uint64_t ce = std::min(we, at + kChunk);
      const int rc = read_exactly(f, at, static_cast<size_t>(ce - at), &chunk);
      if (rc != os::kOk) return rc;
      while (i <= last && ranges[i].second <= at) ++i;
      for (size_t k = i; k <= last && ranges[k].first < ce; ++k) {
        const uint64_t b = std::max(at, ranges[k].first), e = std::min(ce, ranges[k].second);
        // Each piece is seeded with the sum so far and its offset in the file, so the order and
        // place of the bytes count as well as their values.
        if (b < e) h = journal_checksum(chunk.data() + (b - at), static_cast<size_t>(e - b), h ^ b);
      }
    }
    first = last + 1;
  }
  *out = h;
  return os::kOk;
}

}  // namespace dok
