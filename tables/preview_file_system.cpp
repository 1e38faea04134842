#include "tables/preview_file_system.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "fs/names.h"

namespace dok {
namespace {

// The table's files that are copied, then the one only the run makes.
constexpr const char* kCopied[] = {".dbf", ".dbt", ".ntx"};
constexpr const char* kMapped[] = {".dbf", ".dbt", ".ntx", ".ntx.tmp"};

// The bytes copied at a time.
constexpr size_t kChunk = 1 << 20;

// A copy's file. What the run writes is gathered in memory, in runs of adjacent bytes, and
// written to the copy once 8 MiB are held, at truncate() and at close(); reads see it. The run
// writes many small pieces (a record, a memo block, the header after each), most of them over
// the same few places: gathered, they cost one write each, as the journal's groups do in an
// import. The copy is held exclusively, so this handle is the only one that writes it. flush()
// has nothing to make durable.
class CopyFile final : public PositionedFile {
 public:
  explicit CopyFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  ~CopyFile() override { (void)close(); }
  CopyFile(const CopyFile&) = delete;
  CopyFile& operator=(const CopyFile&) = delete;

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override;
  int write_at(uint64_t offset, const void* buf, size_t n) override;
  int size(uint64_t* out) override;
  int truncate(uint64_t length) override {
    if (const int rc = write_back(); rc != os::kOk) return rc;
    return file_->truncate(length);
  }
  int flush() override { return os::kOk; }
  int close() override {
    const int rc = write_back();
    const int closed = file_->close();
    return rc != os::kOk ? rc : closed;
  }

 private:
  static constexpr uint64_t kHeldMax = 8u << 20;

  uint64_t held_end() const {
    return held_.empty() ? 0 : held_.rbegin()->first + held_.rbegin()->second.size();
  }
  int write_back();

  std::unique_ptr<File> file_;
  std::map<uint64_t, std::string> held_;  // offset -> bytes; runs neither overlap nor touch
  uint64_t held_bytes_ = 0;
};

int CopyFile::write_at(uint64_t offset, const void* buf, size_t n) {
  if (n == 0) return os::kOk;
  const auto* bytes = static_cast<const char*>(buf);
  // The run the bytes go into: one that reaches them, or a new one.
  auto run = held_.upper_bound(offset);
  if (run != held_.begin() && std::prev(run)->first + std::prev(run)->second.size() >= offset) {
    --run;
  } else {
    run = held_.emplace(offset, std::string()).first;
  }
  std::string& text = run->second;
  held_bytes_ -= text.size();
  const size_t at = static_cast<size_t>(offset - run->first);
  if (text.size() < at + n) text.resize(at + n);
  text.replace(at, n, bytes, n);
  // Runs after it that the bytes reach are taken in: theirs only beyond the new bytes.
  for (auto next = std::next(run); next != held_.end() && next->first <= run->first + text.size();
       next = held_.erase(next)) {
    held_bytes_ -= next->second.size();
    const uint64_t next_end = next->first + next->second.size();
    const uint64_t run_end = run->first + text.size();
    if (next_end > run_end) text.append(next->second, static_cast<size_t>(run_end - next->first));
  }
  held_bytes_ += text.size();
  return held_bytes_ > kHeldMax ? write_back() : os::kOk;
}

int CopyFile::read_at(uint64_t offset, void* buf, size_t n, size_t* got) {
  auto* out = static_cast<char*>(buf);
  if (const int rc = file_->read_at(offset, buf, n, got); rc != os::kOk) return rc;
  if (held_.empty()) return os::kOk;
  // What is held lies beyond the file's end or over it: the file as it will be.
  const uint64_t end = std::min<uint64_t>(offset + n, std::max(offset + *got, held_end()));
  if (end > offset + *got) {
    std::fill(out + *got, out + (end - offset), '\0');
    *got = static_cast<size_t>(end - offset);
  }
  auto run = held_.upper_bound(offset);
  if (run != held_.begin()) --run;
  for (; run != held_.end() && run->first < end; ++run) {
    const uint64_t from = std::max(run->first, offset);
    const uint64_t to = std::min<uint64_t>(run->first + run->second.size(), end);
    if (from >= to) continue;
    std::copy_n(run->second.data() + (from - run->first), to - from, out + (from - offset));
  }
  return os::kOk;
}

int CopyFile::size(uint64_t* out) {
  if (const int rc = file_->size(out); rc != os::kOk) return rc;
  *out = std::max(*out, held_end());
  return os::kOk;
}

int CopyFile::write_back() {
  for (auto run = held_.begin(); run != held_.end(); run = held_.erase(run)) {
    if (const int rc = file_->write_at(run->first, run->second.data(), run->second.size());
        rc != os::kOk)
      return rc;
    held_bytes_ -= run->second.size();
  }
  return os::kOk;
}

}  // namespace

int PreviewFileSystem::opened(const std::string& name, int rc, std::unique_ptr<File>* out) const {
  if (rc == os::kOk && mapped(name) != name) *out = std::make_unique<CopyFile>(std::move(*out));
  return rc;
}

int PreviewFileSystem::create(const std::string& name, std::unique_ptr<File>* out) {
  return opened(name, disk_.create(mapped(name), out), out);
}

int PreviewFileSystem::create_new(const std::string& name, OpenMode mode,
                                  std::unique_ptr<File>* out) {
  return opened(name, disk_.create_new(mapped(name), mode, out), out);
}

int PreviewFileSystem::open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) {
  return opened(name, disk_.open(mapped(name), mode, out), out);
}

std::string PreviewFileSystem::copy_name(const std::string& table, const std::string& ext) {
  return table + ".preview" + ext;
}

std::string PreviewFileSystem::mapped(const std::string& name) const {
  if (table_.empty()) return name;
  for (const char* ext : kMapped) {
    if (names::same(name, table_ + ext)) return copy_name(table_, ext);
  }
  return name;
}

int PreviewFileSystem::copy(File& original, const std::string& to) {
  std::unique_ptr<File> out;
  if (const int rc = disk_.create(to, &out); rc != os::kOk) return rc;
  std::string chunk(kChunk, '\0');
  for (uint64_t at = 0;;) {
    size_t got = 0;
    if (const int rc = original.read_at(at, chunk.data(), chunk.size(), &got); rc != os::kOk)
      return rc;
    if (got == 0) break;
    if (const int rc = out->write_at(at, chunk.data(), got); rc != os::kOk) return rc;
    at += got;
  }
  return out->close();
}

bool PreviewFileSystem::begin(const std::string& table, PreviewProblem* problem) {
  end();
  std::vector<std::unique_ptr<File>> held;
  auto fail = [&](const std::string& file, int rc, bool original) {
    *problem = {file, rc, original};
    remove_copies(table);
    return false;
  };
  for (const char* ext : kCopied) {
    const std::string name = table + ext;
    const std::string to = copy_name(table, ext);
    if (!disk_.exists(name)) {
      const int rc = disk_.erase(to);  // a stale copy must not stand in for a missing file
      if (rc != os::kOk && rc != os::kFileNotFound) return fail(to, rc, false);
      continue;
    }
    std::unique_ptr<File> original;
    if (const int rc = disk_.open(name, OpenMode::kExclusiveReadWrite, &original); rc != os::kOk)
      return fail(name, rc, true);
    if (const int rc = copy(*original, to); rc != os::kOk) {
      (void)disk_.erase(to);
      return fail(to, rc, false);
    }
    held.push_back(std::move(original));
  }
  const std::string building = copy_name(table, ".ntx.tmp");
  if (const int rc = disk_.erase(building); rc != os::kOk && rc != os::kFileNotFound)
    return fail(building, rc, false);
  held_ = std::move(held);
  table_ = table;
  return true;
}

void PreviewFileSystem::remove_copies(const std::string& table) {
  for (const char* ext : kMapped) (void)disk_.erase(copy_name(table, ext));
}

void PreviewFileSystem::end() {
  if (!table_.empty()) remove_copies(table_);
  table_.clear();
  held_.clear();
}

}  // namespace dok
