#include "tables/dbf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "tables/dbt.h"
#include "tables/open_retry.h"
#include "text/cp858.h"

namespace dok {

namespace dbf {

bool accepted_version(uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x07:
    case 0x83:
    case 0x87:  // ours, with and without memo
    case 0x30:
    case 0x31:
    case 0x32:
    case 0xE5:
    case 0xF5:  // other table and memo kinds
    case 0x06:
    case 0x86:
    case 0xE6:
    case 0xF6:  // enciphered
      return true;
    default:
      return false;
  }
}

bool accepted_type(char t) {
  static constexpr std::string_view kAccepted = "CNDLMFIBTY+=^QVWPG248@0";
  return t != '\0' && kAccepted.find(t) != std::string_view::npos;
}

std::string with_default_extension(const std::string& name, const char* ext) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + ext;
}

bool normalise_field(FieldDesc* f) {
  size_t start = f->name.find_first_not_of(' ');
  std::string name = start == std::string::npos ? std::string() : f->name.substr(start);
  name = cp858::upper(name);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  f->name = name;
  f->type = static_cast<char>(cp858::upper(static_cast<unsigned char>(f->type)));
  switch (f->type) {
    case 'C':
      f->decimals = 0;
      return f->width <= 0xFFFF;
    case 'N':
      return f->width < 256 && f->decimals < 256;
    case 'D':
      if (f->width != 3 && f->width != 4) f->width = 8;
      f->decimals = 0;
      return true;
    case 'L':
      f->width = 1;
      f->decimals = 0;
      return true;
    case 'M':
      f->width = 10;
      f->decimals = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace dbf

namespace {

FaultAnswer ask(TableEnv& env, int gen, int sub, const std::string& file, int os_code, bool retry,
                bool def) {
  return env.faults.raise(make_fault(dbf::kSubsystem, gen, sub, file, {}, os_code, retry, def));
}

std::string blank_record(uint32_t length) {
  return std::string(length, ' ');
}

bool all_blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// Right-aligned decimal text of a number with `decimals` fraction digits, halves rounded away
// from zero, independent of the C locale; empty when it does not fit `width`.
std::string format_number(double x, uint32_t width, uint32_t decimals) {
  if (!std::isfinite(x)) return {};
  std::string s;
  double scaled = x * std::pow(10.0, decimals);
  if (std::fabs(scaled) < 9e15) {  // exact in a long long: round there
    long long v = std::llround(scaled);
    s = std::to_string(v < 0 ? -v : v);
    if (decimals > 0) {
      if (s.size() <= decimals) s.insert(0, decimals + 1 - s.size(), '0');
      s.insert(s.size() - decimals, 1, '.');
    }
    if (v < 0) s.insert(0, 1, '-');
  } else {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed,
                             static_cast<int>(decimals));
    if (res.ec != std::errc()) return {};
    s.assign(buf, res.ptr);
  }
  if (s.size() > width) return {};
  return std::string(width - s.size(), ' ') + s;
}

double parse_number(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  size_t e = s.find_last_not_of(' ');
  s = s.substr(b, e - b + 1);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double d = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), d);
  if (res.ec != std::errc()) return 0;
  return d;
}

int32_t parse_date8(std::string_view s) {
  if (s.size() != 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v[i] = s[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  return day_number(y, m, d);
}

std::string format_date8(int32_t jdn) {
  if (jdn <= 0) return std::string(8, ' ');
  CivilDate c = civil_from_day(jdn);
  if (c.year <= 0 || c.year > 9999) return std::string(8, ' ');
  char buf[9];
  int y = c.year;
  buf[0] = static_cast<char>('0' + y / 1000);
  buf[1] = static_cast<char>('0' + y / 100 % 10);
  buf[2] = static_cast<char>('0' + y / 10 % 10);
  buf[3] = static_cast<char>('0' + y % 10);
  buf[4] = static_cast<char>('0' + c.month / 10);
  buf[5] = static_cast<char>('0' + c.month % 10);
  buf[6] = static_cast<char>('0' + c.day / 10);
  buf[7] = static_cast<char>('0' + c.day % 10);
  return std::string(buf, 8);
}

}  // namespace

DbfTable::DbfTable(TableEnv& env, std::string file_name)
    : env_(env), file_name_(std::move(file_name)) {}

DbfTable::~DbfTable() {
  quiet_ = true;
  try {
    close_impl();
  } catch (...) {
    // A handler answering Quit has nothing to unwind to inside a destructor; the table has
    // been written as far as it could be.
  }
}

void DbfTable::raise(int gen, int sub, int os_code, const std::string& file) {
  if (quiet_) return;
  bool def = gen == gen::kDataType || gen == gen::kDataWidth || gen == 39;
  ask(env_, gen, sub, file.empty() ? file_name_ : file, os_code, false, def);
}

std::unique_ptr<DbfTable> DbfTable::create(TableEnv& env, const std::string& name,
                                           const FieldList& fields) {
  std::string file_name = dbf::with_default_extension(name, ".dbf");
  uint64_t header_length = dbf::kHeaderSize + dbf::kDescriptorSize * fields.size() + 2;
  uint64_t record_length = 1;
  bool memo = false;
  for (const FieldDesc& f : fields) {
    record_length += f.width;
    memo = memo || f.type == 'M';
  }
  if (header_length > dbf::kMaxLength || record_length > dbf::kMaxLength) {
    ask(env, gen::kDataWidth, dbf::kSubDataWidth, file_name, 0, false, false);
    return nullptr;
  }

  std::unique_ptr<File> file = create_with_retry(
      env.fs, env.faults, file_name, {dbf::kSubsystem, gen::kCreate, dbf::kSubCreate, file_name});
  if (!file) return nullptr;

  std::unique_ptr<DbfTable> t(new DbfTable(env, file_name));
  t->header_.assign(dbf::kHeaderSize, '\0');
  t->header_[0] = static_cast<char>(memo ? dbf::kVersionMemo : dbf::kVersionPlain);
  t->header_length_ = static_cast<uint32_t>(header_length);
  t->record_length_ = static_cast<uint32_t>(record_length);
  uint32_t offset = 1;
  for (FieldDesc f : fields) {
    f.offset = offset;
    offset += f.width;
    t->fields_.push_back(f);
  }

  // Header, descriptors, terminator and the end-of-file mark in one write.
  std::string image = t->header_;
  CivilDate today = env.today();
  image[1] = static_cast<char>(today.year - 1900);
  image[2] = static_cast<char>(today.month);
  image[3] = static_cast<char>(today.day);
  put_le16(&image[8], t->header_length_);
  put_le16(&image[10], t->record_length_);
  for (const FieldDesc& f : t->fields_) {
    char d[dbf::kDescriptorSize] = {};
    std::memcpy(d, f.name.data(), std::min(f.name.size(), dbf::kMaxNameLength));
    d[11] = f.type;
    if (f.type == 'C') {
      d[16] = static_cast<char>(f.width & 0xFF);
      d[17] = static_cast<char>(f.width >> 8);
    } else {
      d[16] = static_cast<char>(f.width);
      d[17] = static_cast<char>(f.decimals);
    }
    image.append(d, sizeof d);
  }
  image += dbf::kHeaderEnd;
  image += '\0';
  image += dbf::kEofMark;
  t->header_ = image.substr(0, dbf::kHeaderSize);
  int rc = file->write_at(0, image.data(), image.size());
  if (rc == os::kOk) rc = file->truncate(image.size());
  if (rc != os::kOk) {
    ask(env, gen::kWrite, dbf::kSubWrite, file_name, rc, false, false);
    return nullptr;
  }
  t->file_ = std::move(file);
  if (memo) {
    t->memo_ = DbtFile::create(env, dbt::memo_name_for(file_name));
    if (!t->memo_) {
      t->quiet_ = true;
      t->close_impl();
      return nullptr;
    }
  }
  t->count_ = 0;
  t->go_top();
  return t;
}

std::unique_ptr<DbfTable> DbfTable::open(TableEnv& env, const std::string& name,
                                         OpenOptions options) {
  std::string file_name = dbf::with_default_extension(name, ".dbf");
  OpenMode mode = options.read_only ? OpenMode::kSharedReadOnly : OpenMode::kExclusiveReadWrite;
  std::unique_ptr<File> file = open_with_retry(
      env.fs, env.faults, file_name, mode, {dbf::kSubsystem, gen::kOpen, dbf::kSubOpen, file_name});
  if (!file) return nullptr;
  std::unique_ptr<DbfTable> t(new DbfTable(env, file_name));
  t->file_ = std::move(file);
  t->read_only_ = options.read_only;
  if (!t->load_header()) {
    t->quiet_ = true;
    t->close_impl();
    return nullptr;
  }
  t->go_top();
  return t;
}

// Reads header and descriptors, computes the layout and the count, opens the memo file.
bool DbfTable::load_header() {
  char h[dbf::kHeaderSize];
  size_t got = 0;
  int rc = file_->read_at(0, h, sizeof h, &got);
  if (rc != os::kOk || got < sizeof h) {
    raise(gen::kRead, dbf::kSubRead, rc);
    return false;
  }
  if (!dbf::accepted_version(static_cast<uint8_t>(h[0]))) {
    raise(gen::kCorruption, dbf::kSubCorrupt);
    return false;
  }
  header_.assign(h, sizeof h);
  header_length_ = get_le16(h + 8);
  uint32_t slots = header_length_ > dbf::kHeaderSize
                       ? (header_length_ - dbf::kHeaderSize) / dbf::kDescriptorSize
                       : 0;
  // The whole area up to the records: descriptor slots, terminator and any padding after it.
  std::string desc(header_length_ > dbf::kHeaderSize ? header_length_ - dbf::kHeaderSize : 0, '\0');
  got = 0;
  rc = desc.empty() ? os::kOk : file_->read_at(dbf::kHeaderSize, desc.data(), desc.size(), &got);
  if (rc != os::kOk) {
    raise(gen::kRead, dbf::kSubRead, rc);
    return false;
  }
  bool memo_fields = false;
  uint32_t offset = 1;
  for (uint32_t i = 0; i < slots; ++i) {
    size_t at = static_cast<size_t>(i) * dbf::kDescriptorSize;
    if (at < got && desc[at] == dbf::kHeaderEnd) break;
    if (at + dbf::kDescriptorSize > got) {  // the file ends inside the descriptors
      raise(gen::kCorruption, dbf::kSubCorrupt);
      return false;
    }
    const char* d = desc.data() + at;
    FieldDesc f;
    f.name.assign(d, strnlen(d, 11));
    f.type = d[11];
    uint32_t b16 = static_cast<uint8_t>(d[16]);
    uint32_t b17 = static_cast<uint8_t>(d[17]);
    if (!dbf::accepted_type(f.type)) {
      raise(gen::kCorruption, dbf::kSubCorrupt);
      return false;
    }
    if (f.type == 'C') {
      f.width = b16 + 256 * b17;
    } else {
      f.width = b16;
      f.decimals = b17;
      if (f.type == 'D' && f.width != 3 && f.width != 4) f.width = 8;
    }
    f.offset = offset;
    offset += f.width;
    if (offset > dbf::kMaxLength) {  // a record longer than the 16 bits of the header can say
      raise(gen::kCorruption, dbf::kSubCorrupt);
      return false;
    }
    memo_fields = memo_fields || f.type == 'M';
    fields_.push_back(std::move(f));
  }
  record_length_ = offset;

  uint64_t size = 0;
  rc = file_->size(&size);
  if (rc != os::kOk) {
    raise(gen::kRead, dbf::kSubRead, rc);
    return false;
  }
  size_at_open_ = size;
  uint64_t count = size > header_length_ ? (size - header_length_) / record_length_ : 0;
  count_ = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX - 1));
  // A table we may write to must add up first: records written through a layout that does not
  // land on other records or on the header.
  if (!read_only_ && !layout_adds_up(desc.substr(0, got), size)) {
    raise(gen::kCorruption, dbf::kSubCorrupt);
    return false;
  }

  uint8_t version = static_cast<uint8_t>(header_[0]);
  if (version == 0x83 || version == 0x87 || memo_fields) {
    memo_ = DbtFile::open(env_, dbt::memo_name_for(file_name_), read_only_);
    if (!memo_) return false;
  }
  return true;
}

// The header checked against itself and against the file. Readers are lenient (the count and
// record length of the header are not used there); a writer is not, because a layout that does
// not add up puts records over other records or over the header. Allowed, as other writers
// make them: a header longer than its descriptors need (padding after the terminator), a file
// longer than the header's count (appends whose header rewrite did not happen), a missing or
// extra end mark. Not allowed: a field 0 wide; a record length in the header other than the
// descriptors' sum (a width byte gone wrong); a header length without room for the terminator,
// or whose terminator byte is not 0x0D; a header past the end of the file; fewer records in the
// file than the header counts (the file was cut).
bool DbfTable::layout_adds_up(std::string_view descriptor_area, uint64_t file_size) const {
  for (const FieldDesc& f : fields_) {
    if (f.width == 0) return false;
  }
  if (get_le16(header_.data() + 10) != record_length_) return false;
  const size_t end = fields_.size() * dbf::kDescriptorSize;
  if (end >= descriptor_area.size() || descriptor_area[end] != dbf::kHeaderEnd) return false;
  if (file_size < header_length_) return false;
  const uint64_t header_count = get_le32(header_.data() + 4);
  return (file_size - header_length_) / record_length_ >= header_count;
}

int DbfTable::field_index(std::string_view name) const {
  std::string upper = cp858::upper(name);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == upper) return static_cast<int>(i);
  }
  return -1;
}

void DbfTable::go_end() {
  recno_ = count_ + 1;
  eof_ = true;
  bof_ = true;
  record_ = blank_record(record_length_);
  original_ = record_;
  buffer_valid_ = true;
  changed_ = false;
  appended_ = false;
}

void DbfTable::set_position(uint32_t n) {
  recno_ = n;
  eof_ = false;
  bof_ = false;
  buffer_valid_ = false;
  changed_ = false;
  appended_ = false;
}

void DbfTable::go_to(uint32_t n) {
  flush_record();
  if (n >= 1 && n <= count_)
    set_position(n);
  else
    go_end();
}

void DbfTable::go_top() {
  flush_record();
  if (order_) {
    uint32_t n = order_->first();
    if (n >= 1 && n <= count_)
      set_position(n);
    else
      go_end();
    return;
  }
  go_to(1);
}

void DbfTable::go_bottom() {
  go_to(count_);
}

void DbfTable::skip(int64_t n) {
  flush_record();
  if (order_ && n > 0) {
    for (int64_t i = 0; i < n && !eof_; ++i) {
      std::string image(record());
      uint32_t next = order_->next(recno_, image);
      if (next >= 1 && next <= count_)
        set_position(next);
      else
        go_end();
    }
    return;
  }
  int64_t target = static_cast<int64_t>(recno_) + n;
  if (target < 1) {
    go_to(1);
    bof_ = true;
    return;
  }
  go_to(target > static_cast<int64_t>(count_) ? 0 : static_cast<uint32_t>(target));
}

bool DbfTable::seek(std::string_view key, bool soft) {
  flush_record();
  if (!order_) {
    go_end();
    return false;
  }
  bool found = false;
  uint32_t n = order_->seek(key, soft, &found);
  if (n >= 1 && n <= count_) {
    set_position(n);
    // The record is read here anyway (the caller looks at it); an index that leads to a record
    // with another key is not acted on.
    if (order_->confirm_landing(n, record())) return found;
  } else if (n > count_) {
    order_->confirm_landing(n, {});  // an entry for a record the table does not have
  }
  go_end();
  return false;
}

bool DbfTable::check_writable() {
  if (!read_only_) return true;
  raise(39, dbf::kSubReadOnly);
  return false;
}

bool DbfTable::append_blank() {
  if (!file_ || !check_writable()) return false;
  // A record that could not be written (the fault is raised) does not stop the append: the
  // caller goes on to fill the new record, not the one it left.
  flush_record();
  if (count_ >= UINT32_MAX - 1) {
    raise(gen::kWrite, dbf::kSubWrite, os::kDiskFull);
    return false;
  }
  ++count_;
  recno_ = count_;
  eof_ = false;
  bof_ = false;
  record_ = blank_record(record_length_);
  original_.clear();
  buffer_valid_ = true;
  changed_ = true;
  appended_ = true;
  header_dirty_ = true;
  return true;
}

void DbfTable::load_record() {
  if (buffer_valid_) return;
  buffer_valid_ = true;
  if (!fetch(recno_, &record_)) record_ = blank_record(record_length_);
  original_ = record_;
}

// Reads record n, from the read-ahead block when it holds it, else by reading the block of
// records that starts with n. The table is open exclusively, or shared for reading while no
// one may write, and every record we write goes through the block too, so it never goes stale.
bool DbfTable::fetch(uint32_t n, std::string* out) {
  if (n < ahead_first_ || n >= ahead_first_ + ahead_count_) {
    ahead_count_ = 0;
    uint64_t want = std::max<uint64_t>(1, kReadAhead / record_length_);
    want = std::min<uint64_t>(want, static_cast<uint64_t>(count_) - n + 1);
    ahead_.resize(static_cast<size_t>(want * record_length_));
    uint64_t offset = header_length_ + static_cast<uint64_t>(n - 1) * record_length_;
    size_t got = 0;
    int rc = file_->read_at(offset, ahead_.data(), ahead_.size(), &got);
    if (rc != os::kOk || got < record_length_) {
      raise(gen::kRead, dbf::kSubRead, rc);
      return false;
    }
    ahead_first_ = n;
    ahead_count_ = static_cast<uint32_t>(got / record_length_);
  }
  out->assign(ahead_, static_cast<size_t>(n - ahead_first_) * record_length_, record_length_);
  return true;
}

// Writes the current record when it changed. An appended record that could not be written is
// taken back, so the table (and the file, once closed) holds the records written so far.
//
// An appended record goes out with the end mark in one write, then the order takes its key, and
// only then does the header announce it: whenever the run stops, the header covers no record
// the index lacks, and at most the record being written lies beyond it.
bool DbfTable::flush_record() {
  if (!changed_ || !file_) return true;
  changed_ = false;
  uint64_t offset = header_length_ + static_cast<uint64_t>(recno_ - 1) * record_length_;
  const bool was_appended = appended_;
  int rc;
  if (was_appended) {
    std::string out;
    out.reserve(record_.size() + 1);
    out.append(record_).push_back(dbf::kEofMark);
    rc = file_->write_at(offset, out.data(), out.size());
  } else {
    rc = file_->write_at(offset, record_.data(), record_.size());
  }
  if (rc != os::kOk) {
    ahead_count_ = 0;  // the file may hold part of the new image now
    if (appended_ && recno_ == count_) {
      --count_;
      go_end();
    }
    raise(gen::kWrite, dbf::kSubWrite, rc);
    return false;
  }
  if (recno_ >= ahead_first_ && recno_ < ahead_first_ + ahead_count_) {
    ahead_.replace(static_cast<size_t>(recno_ - ahead_first_) * record_length_, record_length_,
                   record_);
  }
  appended_ = false;
  std::string old = was_appended ? std::string() : std::move(original_);
  original_ = record_;
  if (order_ && !order_behind_) {
    // Set across the call: a Quit thrown out of the index's fault leaves it set.
    order_behind_ = true;
    if (!order_->record_written(recno_, old, record_)) return false;
    order_behind_ = false;
  }
  if (was_appended && !order_behind_) return write_header();
  return true;
}

bool DbfTable::deleted() {
  if (!file_ || eof_) return false;
  load_record();
  return record_[0] == dbf::kDeleted;
}

void DbfTable::del() {
  if (!file_ || eof_ || !check_writable()) return;
  load_record();
  record_[0] = dbf::kDeleted;
  changed_ = true;
}

void DbfTable::recall() {
  if (!file_ || eof_ || !check_writable()) return;
  load_record();
  record_[0] = dbf::kLive;
  changed_ = true;
}

std::string_view DbfTable::record() {
  if (!buffer_valid_) load_record();
  return record_;
}

std::string_view DbfTable::raw(size_t field) {
  if (field >= fields_.size()) return {};
  load_record();
  const FieldDesc& f = fields_[field];
  return std::string_view(record_).substr(f.offset, f.width);
}

bool DbfTable::read_record(uint32_t n, std::string* out) {
  if (n == recno_ && !eof_) {
    *out = std::string(record());
    return true;
  }
  if (n < 1 || n > count_ || !file_) return false;
  return fetch(n, out);
}

void DbfTable::put_record_bytes(std::string_view image) {
  if (!file_ || eof_ || !check_writable()) return;
  load_record();
  size_t room = record_length_ - 1;
  size_t n = std::min(room, image.size());
  std::memcpy(record_.data() + 1, image.data(), n);
  std::fill(record_.begin() + 1 + static_cast<std::ptrdiff_t>(n), record_.end(), ' ');
  changed_ = true;
}

uint32_t DbfTable::memo_block(size_t field) {
  std::string_view s = raw(field);
  if (s.empty() || s[0] == '\0' || all_blank(s)) return 0;
  size_t digits = s.find_first_not_of(' ');
  uint64_t v = 0;
  for (size_t i = digits; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9' || v > UINT32_MAX) {
      raise(gen::kCorruption, dbf::kSubCorrupt);
      return 0;
    }
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  }
  if (v > UINT32_MAX) {
    raise(gen::kCorruption, dbf::kSubCorrupt);
    return 0;
  }
  return static_cast<uint32_t>(v);
}

void DbfTable::put_memo_block(size_t field, uint32_t block) {
  if (field >= fields_.size() || !file_ || eof_ || !check_writable()) return;
  load_record();
  const FieldDesc& f = fields_[field];
  std::string text = block == 0 ? std::string() : std::to_string(block);
  if (text.size() > f.width) text.clear();
  std::string cell = std::string(f.width - text.size(), ' ') + text;
  record_.replace(f.offset, f.width, cell);
  changed_ = true;
}

Value DbfTable::get(size_t field) {
  if (field >= fields_.size()) return Value();
  const FieldDesc& f = fields_[field];
  std::string_view s = raw(field);
  switch (f.type) {
    case 'C':
      return Value::text(std::string(s));
    case 'N':
    case 'F':
      return Value::number(parse_number(s));
    case 'D':
      if (f.width == 8) return Value::date(parse_date8(s));
      {
        int32_t v = 0;
        for (size_t i = s.size(); i-- > 0;) v = v << 8 | static_cast<uint8_t>(s[i]);
        return Value::date(v > 0 ? v : 0);
      }
    case 'L':
      return Value::logical(!s.empty() &&
                            (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y'));
    case 'M': {
      uint32_t block = memo_block(field);
      if (block == 0 || !memo_) return Value::text({});
      return Value::text(memo_->read(block));
    }
    default:
      return Value::text(std::string(s));
  }
}

void DbfTable::put(size_t field, const Value& v) {
  if (field >= fields_.size() || !file_ || eof_) return;
  const FieldDesc& f = fields_[field];
  auto wrong_kind = [&] { raise(gen::kDataType, dbf::kSubDataType); };
  std::string cell;
  switch (f.type) {
    case 'N':
    case 'F':
      if (!v.is_number()) return wrong_kind();
      cell = format_number(v.as_number(), f.width, f.decimals);
      if (cell.empty()) {
        if (!check_writable()) return;
        load_record();
        record_.replace(f.offset, f.width, std::string(f.width, '*'));
        changed_ = true;
        raise(gen::kDataWidth, dbf::kSubDataWidth);
        return;
      }
      break;
    case 'D':
      if (!v.is_date()) return wrong_kind();
      if (f.width == 8) {
        cell = format_date8(v.as_date());
      } else {
        cell.assign(f.width, '\0');
        uint32_t d = static_cast<uint32_t>(v.as_date());
        for (size_t i = 0; i < f.width; ++i) cell[i] = static_cast<char>((d >> (8 * i)) & 0xFF);
      }
      break;
    case 'L':
      if (!v.is_logical()) return wrong_kind();
      cell.assign(f.width, ' ');
      if (!cell.empty()) cell[0] = v.as_logical() ? 'T' : 'F';
      break;
    case 'M': {
      if (!v.is_text()) return wrong_kind();
      if (!check_writable()) return;
      if (v.as_text().empty()) {
        put_memo_block(field, 0);
        return;
      }
      if (!memo_) return;
      load_record();  // the record image must be current before the field changes
      uint32_t block = memo_->write(v.as_text());
      if (block != 0) put_memo_block(field, block);
      return;
    }
    default:  // C and the kinds we only carry as bytes
      if (!v.is_text()) return wrong_kind();
      cell = v.as_text().substr(0, f.width);
      cell.resize(f.width, ' ');
      break;
  }
  if (!check_writable()) return;
  load_record();
  record_.replace(f.offset, f.width, cell);
  changed_ = true;
}

void DbfTable::set_order(std::unique_ptr<RecordOrder> order) {
  flush_record();
  if (order_) order_->close();
  order_ = std::move(order);
}

bool DbfTable::interrupted_append() const {
  const uint64_t announced =
      header_length_ + static_cast<uint64_t>(header_count()) * record_length_;
  return size_at_open_ > announced + 1;
}

bool DbfTable::cut_to_header_count() {
  if (!file_ || !check_writable()) return false;
  flush_record();
  count_ = std::min(count_, header_count());
  ahead_count_ = 0;
  const uint64_t end = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  const char mark = dbf::kEofMark;
  int rc = file_->write_at(end, &mark, 1);
  if (rc == os::kOk) rc = file_->truncate(end + 1);
  if (rc == os::kOk) rc = file_->flush();
  go_top();
  if (rc != os::kOk) {
    raise(gen::kWrite, dbf::kSubWrite, rc);
    return false;
  }
  size_at_open_ = end + 1;
  return true;
}

// The 32 header bytes with today's date and the record count, as an append leaves them.
bool DbfTable::write_header() {
  std::string h = header_;
  CivilDate today = env_.today();
  h[1] = static_cast<char>(today.year - 1900);
  h[2] = static_cast<char>(today.month);
  h[3] = static_cast<char>(today.day);
  put_le32(&h[4], count_);
  put_le16(&h[8], header_length_);
  put_le16(&h[10], record_length_);
  h[28] = static_cast<char>(h[28] & 0x01);
  int rc = file_->write_at(0, h.data(), h.size());
  if (rc != os::kOk) {
    raise(gen::kWrite, dbf::kSubWrite, rc);
    return false;
  }
  header_ = h;
  return true;
}

bool DbfTable::write_header_and_eof() {
  bool ok = write_header();
  uint64_t end = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  char mark = dbf::kEofMark;
  int rc = file_->write_at(end, &mark, 1);
  if (rc == os::kOk) {
    ++end;
  } else if (ok) {
    raise(gen::kWrite, dbf::kSubWrite, rc);
    ok = false;
  }
  // Cut whatever lies beyond, also after a failed mark, so the file holds exactly the records
  // written; the count of an opened table comes from the size.
  rc = file_->truncate(end);
  if (rc != os::kOk && ok) {
    raise(gen::kWrite, dbf::kSubWrite, rc);
    ok = false;
  }
  header_dirty_ = false;
  return ok;
}

bool DbfTable::close() {
  return close_impl();
}

bool DbfTable::write_out() {
  if (!file_ || read_only_) return true;
  bool ok = flush_record();
  if (header_dirty_ && !order_behind_) {
    const bool written = write_header_and_eof();
    header_dirty_ = !written;
    ok = written && ok;
  }
  return ok;
}

bool DbfTable::close_impl() {
  if (!file_) return true;
  bool ok = flush_record();
  // An order that fell behind leaves the header where it was and the records behind it in
  // place: the next run sees the interrupted append and builds the index afresh.
  if (header_dirty_ && !read_only_ && !order_behind_) ok = write_header_and_eof() && ok;
  header_dirty_ = false;
  if (order_) {
    std::unique_ptr<RecordOrder> order = std::move(order_);
    order->close();
  }
  if (memo_) {
    std::unique_ptr<DbtFile> memo = std::move(memo_);
    if (!read_only_) ok = memo->flush() && ok;
    memo->close();
  }
  std::unique_ptr<File> file = std::move(file_);
  if (!read_only_) {
    int rc = file->flush();
    if (rc != os::kOk) {
      raise(gen::kWrite, dbf::kSubWrite, rc);
      ok = false;
    }
  }
  file->close();
  count_ = 0;
  recno_ = 0;
  eof_ = bof_ = true;
  buffer_valid_ = false;
  ahead_count_ = 0;
  ahead_.clear();
  return ok;
}

}  // namespace dok
