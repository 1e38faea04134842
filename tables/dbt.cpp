#include "tables/dbt.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fs/names.h"
#include "tables/dbf.h"
#include "tables/driver_codes.h"
#include "tables/open_retry.h"

namespace dok {

namespace dbt {

std::string memo_name_for(const std::string& table_name) {
  return names::with_extension(table_name, ".dbt");
}

}  // namespace dbt

namespace {

// Written into the header of memo files we create, from byte 8 on.
constexpr char kSignature[] = "dokimport memo";

}  // namespace

DbtFile::DbtFile(TableEnv& env, std::string name, std::unique_ptr<File> file)
    : env_(env), name_(std::move(name)), file_(std::move(file)) {}

void DbtFile::raise(gen::Code gen_code, int sub, int os_code) {
  env_.faults.raise(
      make_fault(dbfntx::kSubsystem, gen_code, sub, name_, {}, os_code, false, false));
}

std::unique_ptr<DbtFile> DbtFile::open(TableEnv& env, const std::string& name, bool read_only) {
  OpenMode mode = read_only ? OpenMode::kSharedReadOnly : OpenMode::kExclusiveReadWrite;
  std::unique_ptr<File> file = open_with_retry(
      env.fs, env.faults, name, mode, {dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenMemo, name});
  if (!file) return nullptr;
  return std::unique_ptr<DbtFile>(new DbtFile(env, name, std::move(file)));
}

std::unique_ptr<DbtFile> DbtFile::create(TableEnv& env, const std::string& name) {
  std::unique_ptr<File> file = create_with_retry(
      env.fs, env.faults, name, {dbfntx::kSubsystem, gen::kCreate, dbfntx::kSubCreateTable, name});
  if (!file) return nullptr;
  char header[dbt::kBlockSize] = {};
  put_le32(header, 1);
  put_le32(header + 4, dbt::kBlockSize);
  std::memcpy(header + 8, kSignature, sizeof kSignature - 1);
  int rc = file->write_at(0, header, sizeof header);
  if (rc != os::kOk) {
    env.faults.raise(
        make_fault(dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubWrite, name, {}, rc, false, false));
    return nullptr;
  }
  return std::unique_ptr<DbtFile>(new DbtFile(env, name, std::move(file)));
}

std::string DbtFile::read(uint32_t block, bool* ok) {
  if (ok) *ok = true;
  std::string text;
  if (block == 0 || !file_) return text;
  uint64_t offset = static_cast<uint64_t>(block) * dbt::kBlockSize;
  char piece[dbt::kBlockSize];
  for (;;) {
    size_t got = 0;
    int rc = file_->read_at(offset, piece, sizeof piece, &got);
    if (rc != os::kOk) {
      if (ok) *ok = false;
      raise(gen::kRead, dbfntx::kSubRead, rc);
      return {};
    }
    const void* end = std::memchr(piece, dbt::kTerminator, got);
    const size_t take =
        end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - piece) : got;
    // A memo that runs past the bound, or to the end of the file without its end mark (a
    // pointer past the end included), is not a memo we can trust: whatever we would write back
    // in its place would lose the rest.
    if (text.size() + take > dbt::kMaxMemoLength || (end == nullptr && got < sizeof piece)) {
      if (ok) *ok = false;
      raise(gen::kCorruption, dbfntx::kSubCorrupt, 0);
      return {};
    }
    text.append(piece, take);
    if (end != nullptr) return text;
    offset += got;
  }
}

uint64_t dbt::end_block(uint64_t file_size) {
  // The second byte of a memo's end mark may lie in the block after its own (a memo of 511
  // bytes fills its block with the text and the first 0x1A), so the last byte does not count.
  return (file_size + dbt::kBlockSize - 2) / dbt::kBlockSize;
}

bool DbtFile::read_state(uint32_t* next_free, uint64_t* end) {
  char header[4];
  size_t got = 0;
  int rc = file_->read_at(0, header, sizeof header, &got);
  if (rc != os::kOk || got < sizeof header) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  uint64_t size = 0;
  rc = file_->size(&size);
  if (rc != os::kOk) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  *next_free = get_le32(header);
  *end = dbt::end_block(size);
  return true;
}

std::string DbtFile::check() {
  uint32_t next = 0;
  uint64_t end = 0;
  if (!file_ || !read_state(&next, &end)) return name_ + ": header cannot be read";
  if (next < end) {
    return name_ + ": next free block " + std::to_string(next) + " is below the end of the file (" +
           std::to_string(end) + " blocks): blocks from " + std::to_string(next) +
           " on may hold memos";
  }
  return {};
}

uint32_t DbtFile::write(std::string_view text) {
  if (text.empty() || !file_) return 0;
  if (text.size() > dbt::kMaxMemoLength) {  // we would not read it back
    raise(gen::kDataWidth, dbfntx::kSubDataWidth, 0);
    return 0;
  }
  if (header_.empty() && !load_write_state()) return 0;
  // The next free block, but never below the end of the file: a header that says less (a
  // writer that died between memo and header, or damage) would have the new memo overwrite
  // memos still in use. Block 0 is the header itself.
  const uint64_t first = std::max<uint64_t>({get_le32(header_.data()), dbt::end_block(size_), 1});
  uint64_t next = first + text.size() / dbt::kBlockSize + 1;
  if (next > UINT32_MAX) {
    raise(gen::kWrite, dbfntx::kSubWrite, os::kDiskFull);
    return 0;
  }
  std::string body(text);
  body += dbt::kTerminator;
  body += dbt::kTerminator;
  int rc = file_->write_at(first * dbt::kBlockSize, body.data(), body.size());
  if (rc != os::kOk) {
    header_.clear();  // part of it may be there: the size is read again
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    return 0;
  }
  size_ = std::max<uint64_t>(size_, first * dbt::kBlockSize + body.size());
  // Only the next free block changes; the rest of the header stays as read.
  char next_free[4];
  put_le32(next_free, static_cast<uint32_t>(next));
  rc = file_->write_at(0, next_free, sizeof next_free);
  if (rc != os::kOk) {
    header_.clear();
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    return 0;
  }
  header_.replace(0, sizeof next_free, next_free, sizeof next_free);
  return static_cast<uint32_t>(first);
}

// Reads the header block and the size for writing.
bool DbtFile::load_write_state() {
  std::string header(dbt::kBlockSize, '\0');
  size_t got = 0;
  int rc = file_->read_at(0, header.data(), header.size(), &got);
  if (rc != os::kOk || got < header.size()) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  rc = file_->size(&size_);
  if (rc != os::kOk) {
    raise(gen::kRead, dbfntx::kSubRead, rc);
    return false;
  }
  header_ = std::move(header);
  return true;
}

bool DbtFile::flush() {
  if (!file_) return true;
  int rc = file_->flush();
  if (rc != os::kOk) {
    raise(gen::kWrite, dbfntx::kSubWrite, rc);
    return false;
  }
  return true;
}

void DbtFile::close() {
  // The table's close flushed the memo before (or it is scratch): nothing is left to lose.
  if (file_) (void)file_->close();
  file_.reset();
}

}  // namespace dok
