#include "tables/dbf.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fs/names.h"
#include "tables/dbt.h"
#include "tables/driver_codes.h"
#include "tables/open_retry.h"
#include "text/cp858.h"

namespace dok {

namespace {

FaultAnswer ask(TableEnv& env, gen::Code gen_code, int sub, const std::string& file, int os_code,
                bool retry, bool def) {
  return env.faults.raise(
      make_fault(dbfntx::kSubsystem, gen_code, sub, file, {}, os_code, retry, def));
}

std::string blank_record(uint32_t length) {
  return std::string(length, ' ');
}

bool all_blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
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

void DbfTable::raise(gen::Code gen_code, int sub, int os_code, const std::string& file) {
  if (quiet_) return;
  bool def = gen_code == gen::kDataType || gen_code == gen::kDataWidth ||
             gen_code == gen::kWriteNotAllowed;
  ask(env_, gen_code, sub, file.empty() ? file_name_ : file, os_code, false, def);
}

std::unique_ptr<DbfTable> DbfTable::create(TableEnv& env, const std::string& name,
                                           const FieldList& fields, OpenOptions options) {
  std::string file_name = names::with_default_extension(name, ".dbf");
  uint64_t header_length = dbf::kHeaderSize + dbf::kDescriptorSize * fields.size() + 2;
  uint64_t record_length = 1;
  bool memo = false;
  for (const FieldDesc& f : fields) {
    record_length += f.width;
    memo = memo || f.type == 'M';
  }
  if (header_length > dbf::kMaxLength || record_length > dbf::kMaxLength) {
    ask(env, gen::kDataWidth, dbfntx::kSubDataWidth, file_name, 0, false, false);
    return nullptr;
  }

  std::unique_ptr<File> file =
      create_with_retry(env.fs, env.faults, file_name,
                        {dbfntx::kSubsystem, gen::kCreate, dbfntx::kSubCreateTable, file_name});
  if (!file) return nullptr;

  std::unique_ptr<DbfTable> t(new DbfTable(env, file_name));
  t->scratch_ = options.scratch;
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
  dbf::stamp_header(image.data(), env.today(), 0, t->header_length_, t->record_length_);
  for (const FieldDesc& f : t->fields_) {
    char d[dbf::kDescriptorSize];
    dbf::encode_descriptor(f, d);
    image.append(d, sizeof d);
  }
  image += dbf::kHeaderEnd;
  image += '\0';
  image += dbf::kEofMark;
  t->header_ = image.substr(0, dbf::kHeaderSize);
  int rc = file->write_at(0, image.data(), image.size());
  if (rc == os::kOk) rc = file->truncate(image.size());
  if (rc != os::kOk) {
    ask(env, gen::kWrite, dbfntx::kSubWrite, file_name, rc, false, false);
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
  std::string file_name = names::with_default_extension(name, ".dbf");
  OpenMode mode = options.read_only ? OpenMode::kSharedReadOnly : OpenMode::kExclusiveReadWrite;
  std::unique_ptr<File> file =
      open_with_retry(env.fs, env.faults, file_name, mode,
                      {dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenTable, file_name});
  if (!file) return nullptr;
  std::unique_ptr<DbfTable> t(new DbfTable(env, file_name));
  t->file_ = std::move(file);
  t->read_only_ = options.read_only;
  t->check_layout_ = options.check_layout;
  t->scratch_ = options.scratch && !options.read_only;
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
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  if (!dbf::accepted_version(static_cast<uint8_t>(h[0]))) {
    raise(gen::kCorruption, dbfntx::kSubCorrupt);
    return false;
  }
  header_.assign(h, sizeof h);
  header_length_ = get_le16(h + dbf::kOffHeaderLength);
  uint32_t slots = header_length_ > dbf::kHeaderSize
                       ? (header_length_ - dbf::kHeaderSize) / dbf::kDescriptorSize
                       : 0;
  // The whole area up to the records: descriptor slots, terminator and any padding after it.
  std::string desc(header_length_ > dbf::kHeaderSize ? header_length_ - dbf::kHeaderSize : 0, '\0');
  got = 0;
  rc = desc.empty() ? os::kOk : file_->read_at(dbf::kHeaderSize, desc.data(), desc.size(), &got);
  if (rc != os::kOk) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  bool memo_fields = false;
  uint32_t offset = 1;
  for (uint32_t i = 0; i < slots; ++i) {
    size_t at = static_cast<size_t>(i) * dbf::kDescriptorSize;
    if (at < got && desc[at] == dbf::kHeaderEnd) break;
    if (at + dbf::kDescriptorSize > got) {  // the file ends inside the descriptors
      raise(gen::kCorruption, dbfntx::kSubCorrupt);
      return false;
    }
    FieldDesc f = dbf::decode_descriptor(desc.data() + at);
    if (!dbf::accepted_type(f.type)) {
      raise(gen::kCorruption, dbfntx::kSubCorrupt);
      return false;
    }
    f.offset = offset;
    offset += f.width;
    if (offset > dbf::kMaxLength) {  // a record longer than the 16 bits of the header can say
      raise(gen::kCorruption, dbfntx::kSubCorrupt);
      return false;
    }
    memo_fields = memo_fields || f.type == 'M';
    fields_.push_back(std::move(f));
  }
  record_length_ = offset;

  uint64_t size = 0;
  rc = file_->size(&size);
  if (rc != os::kOk) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  size_at_open_ = size;
  uint64_t count = size > header_length_ ? (size - header_length_) / record_length_ : 0;
  count_ = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX - 1));
  // A table we may write to must add up first: records written through a layout that does not
  // land on other records or on the header.
  if ((!read_only_ || check_layout_) && !layout_adds_up(desc.substr(0, got), size)) {
    raise(gen::kCorruption, dbfntx::kSubCorrupt);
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
  if (get_le16(header_.data() + dbf::kOffRecordLength) != record_length_) return false;
  const size_t end = fields_.size() * dbf::kDescriptorSize;
  if (end >= descriptor_area.size() || descriptor_area[end] != dbf::kHeaderEnd) return false;
  if (file_size < header_length_) return false;
  return (file_size - header_length_) / record_length_ >= header_count();
}

int DbfTable::field_index(std::string_view name) const {
  // The stored names are upper case; the one asked for may be in any case.
  const auto& upper = cp858::upper_table();
  const auto same = [name, &upper](const std::string& stored) {
    if (stored.size() != name.size()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
      if (stored[k] != static_cast<char>(upper[static_cast<unsigned char>(name[k])])) return false;
    }
    return true;
  };
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (same(fields_[i].name)) return static_cast<int>(i);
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
    // An entry for a record the table does not have: never confirmed, the call only raises it.
    (void)order_->confirm_landing(n, {});
  }
  go_end();
  return false;
}

bool DbfTable::check_writable() {
  if (!read_only_) return true;
  raise(gen::kWriteNotAllowed, dbfntx::kSubReadOnly);
  return false;
}

bool DbfTable::append_blank() {
  if (!file_ || !check_writable()) return false;
  // A record that could not be written (the fault is raised) does not stop the append: the
  // caller goes on to fill the new record, not the one it left.
  flush_record();
  if (count_ >= UINT32_MAX - 1) {
    raise(gen::kWrite, dbfntx::kSubWrite, os::kDiskFull);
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
// Only a reader that walks on (n right behind the block) gets a whole block; a search that
// lands anywhere reads the one record it wants, so the cost of a seek does not grow with the
// block.
bool DbfTable::fetch(uint32_t n, std::string* out) {
  if (!pending_.empty() && n >= pending_first_ && !write_pending()) return false;
  if (n < ahead_first_ || n >= ahead_first_ + ahead_count_) {
    const bool walking = ahead_count_ > 0 && n == ahead_first_ + ahead_count_;
    ahead_count_ = 0;
    uint64_t want = walking ? std::max<uint64_t>(1, kReadAhead / record_length_) : 1;
    want = std::min<uint64_t>(want, static_cast<uint64_t>(count_) - n + 1);
    ahead_.resize(static_cast<size_t>(want * record_length_));
    uint64_t offset = header_length_ + static_cast<uint64_t>(n - 1) * record_length_;
    size_t got = 0;
    int rc = file_->read_at(offset, ahead_.data(), ahead_.size(), &got);
    if (rc != os::kOk || got < record_length_) {
      raise(gen::kRead, dbfntx::kSubRead, rc);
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
  if (was_appended && scratch_ && !order_ && recno_ == count_) {
    if (pending_.empty()) pending_first_ = recno_;
    pending_.append(record_);
    appended_ = false;
    original_ = record_;
    return pending_.size() < kAppendBatch || write_pending();
  }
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
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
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

// Writes the gathered appends of a scratch table with the end mark behind them, in one write.
// When that fails, the table holds the records before them, as after a failed single append.
bool DbfTable::write_pending() {
  if (pending_.empty()) return true;
  pending_ += dbf::kEofMark;
  const uint64_t offset =
      header_length_ + static_cast<uint64_t>(pending_first_ - 1) * record_length_;
  const int rc = file_->write_at(offset, pending_.data(), pending_.size());
  pending_.clear();
  if (rc == os::kOk) return true;
  ahead_count_ = 0;
  count_ = pending_first_ - 1;
  if (recno_ > count_) go_end();
  raise(gen::kWrite, dbfntx::kSubWrite, rc);
  return false;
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
      raise(gen::kCorruption, dbfntx::kSubCorrupt);
      return 0;
    }
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  }
  if (v > UINT32_MAX) {
    raise(gen::kCorruption, dbfntx::kSubCorrupt);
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
  if (fields_[field].type != 'M') return dbf::decode_field(fields_[field], raw(field));
  uint32_t block = memo_block(field);
  if (block == 0 || !memo_) return Value::text({});
  return Value::text(memo_->read(block));
}

void DbfTable::put(size_t field, const Value& v) {
  if (field >= fields_.size() || !file_ || eof_) return;
  const FieldDesc& f = fields_[field];
  if (f.type == 'M') return put_memo(field, v);
  std::string cell;
  const dbf::FieldFit fit = dbf::encode_field(f, v, &cell);
  if (fit == dbf::FieldFit::kWrongKind) return raise(gen::kDataType, dbfntx::kSubDataType);
  if (!check_writable()) return;
  load_record();
  record_.replace(f.offset, f.width, cell);
  changed_ = true;
  if (fit == dbf::FieldFit::kTooWide) raise(gen::kDataWidth, dbfntx::kSubDataWidth);
}

void DbfTable::put_text(size_t field, std::string_view text) {
  if (field >= fields_.size() || !file_ || eof_) return;
  const FieldDesc& f = fields_[field];
  if (!dbf::holds_bytes(f.type)) return put(field, Value::text(std::string(text)));
  if (!check_writable()) return;
  load_record();
  const size_t n = std::min<size_t>(text.size(), f.width);
  std::memcpy(record_.data() + f.offset, text.data(), n);
  std::fill_n(record_.data() + f.offset + n, f.width - n, ' ');
  changed_ = true;
}

// The text goes to the memo file first; the field then names its block.
void DbfTable::put_memo(size_t field, const Value& v) {
  if (!v.is_text()) return raise(gen::kDataType, dbfntx::kSubDataType);
  if (!check_writable()) return;
  if (v.as_text().empty()) {
    put_memo_block(field, 0);
    return;
  }
  if (!memo_) return;
  load_record();  // the record image must be current before the field changes
  uint32_t block = memo_->write(v.as_text());
  if (block != 0) put_memo_block(field, block);
}

void DbfTable::set_order(std::unique_ptr<RecordOrder> order) {
  flush_record();
  if (order_) order_->close();
  order_ = std::move(order);
}

bool DbfTable::interrupted_append() const {
  return size_at_open_ > announced_end() + 1;
}

bool DbfTable::cut_to_header_count() {
  if (!file_ || !check_writable()) return false;
  flush_record();
  write_pending();
  count_ = std::min(count_, header_count());
  ahead_count_ = 0;
  const uint64_t end = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  const char mark = dbf::kEofMark;
  int rc = file_->write_at(end, &mark, 1);
  if (rc == os::kOk) rc = file_->truncate(end + 1);
  if (rc == os::kOk) rc = file_->flush();
  go_top();
  if (rc != os::kOk) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    return false;
  }
  size_at_open_ = end + 1;
  return true;
}

// The 32 header bytes with today's date and the record count, as an append leaves them.
bool DbfTable::write_header() {
  std::string h = header_;
  dbf::stamp_header(h.data(), env_.today(), count_, header_length_, record_length_);
  int rc = file_->write_at(0, h.data(), h.size());
  if (rc != os::kOk) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    return false;
  }
  header_ = h;
  return true;
}

bool DbfTable::write_header_and_eof() {
  bool ok = write_pending();  // the records first, then the header that announces them
  ok = write_header() && ok;
  uint64_t end = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  char mark = dbf::kEofMark;
  int rc = file_->write_at(end, &mark, 1);
  if (rc == os::kOk) {
    ++end;
  } else if (ok) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    ok = false;
  }
  // Cut whatever lies beyond, also after a failed mark, so the file holds exactly the records
  // written; the count of an opened table comes from the size.
  rc = file_->truncate(end);
  if (rc != os::kOk && ok) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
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
  // A scratch table must only read back within this run: no sync.
  const bool sync = !read_only_ && !scratch_;
  if (memo_) {
    std::unique_ptr<DbtFile> memo = std::move(memo_);
    if (sync) ok = memo->flush() && ok;
    memo->close();
  }
  std::unique_ptr<File> file = std::move(file_);
  if (sync) {
    int rc = file->flush();
    if (rc != os::kOk) {
      raise(gen::kWrite, dbfntx::kSubWrite, rc);
      ok = false;
    }
  }
  // A handle that wrote fails its close only when the written bytes may be lost (a network
  // file); one that only read, or a scratch table, loses nothing of the user's.
  if (const int rc = file->close(); rc != os::kOk && sync) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    ok = false;
  }
  count_ = 0;
  recno_ = 0;
  eof_ = bof_ = true;
  buffer_valid_ = false;
  ahead_count_ = 0;
  ahead_.clear();
  pending_.clear();
  return ok;
}

}  // namespace dok
