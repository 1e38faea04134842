// Building an index bottom-up from a table's records: keys sorted once, pages written in one
// pass from the leaves up, the right edge balanced, the header last, all under a temporary name.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "base/little_endian.h"
#include "tables/driver_codes.h"
#include "tables/ntx.h"
#include "tables/open_retry.h"

namespace dok {

using namespace ntx;

namespace {

constexpr const char* kBuildSuffix = ".tmp";  // "dok.ntx.tmp": the index while it is built

void raise_plain(TableEnv& env, gen::Code gen_code, int sub_code, const std::string& fname,
                 int os_code = 0) {
  env.faults.raise(
      make_fault(dbfntx::kSubsystem, gen_code, sub_code, fname, {}, os_code, false, false));
}

// Writes the pages of a build one after another from offset 1024, a batch at a time.
class PageAppender {
 public:
  explicit PageAppender(File& file) : file_(file) {}
  // Returns the offset the page gets, or 0 after a failed write (*rc holds the OS code).
  uint32_t append(const uint8_t* page) {
    const uint32_t off = next_;
    buffer_.insert(buffer_.end(), page, page + kPageSize);
    next_ += kPageSize;
    if (buffer_.size() >= kBatch * kPageSize) flush();
    return off;
  }
  int flush() {
    if (!buffer_.empty() && rc_ == os::kOk) {
      rc_ = file_.write_at(next_ - buffer_.size(), buffer_.data(), buffer_.size());
    }
    buffer_.clear();
    return rc_;
  }
  uint64_t end() const { return next_; }
  int rc() const { return rc_; }

 private:
  static constexpr size_t kBatch = 64;
  File& file_;
  std::vector<uint8_t> buffer_;
  uint32_t next_ = kPageSize;
  int rc_ = os::kOk;
};

// One open page per level of a bottom-up build, filled slot by slot in a fresh layout.
class OpenPage {
 public:
  OpenPage(size_t k, size_t m) : k_(k), m_(m) { reset(); }
  size_t count() const { return n_; }
  bool full() const { return n_ == m_; }
  void add(const char* key, uint32_t recno, uint32_t child) {
    put_entry(b_.data() + 2 + 2 * (m_ + 1) + n_ * (k_ + 8), std::string_view(key, k_), recno, child,
              k_);
    put_le16(b_.data(), static_cast<uint32_t>(++n_));
  }
  const uint8_t* finish(uint32_t rightmost) {
    put_le32(b_.data() + 2 + 2 * (m_ + 1) + n_ * (k_ + 8), rightmost);
    return b_.data();
  }
  void reset() {
    init_page(b_.data(), k_, m_);
    n_ = 0;
  }

 private:
  size_t k_;
  size_t m_;
  size_t n_ = 0;
  std::array<uint8_t, kPageSize> b_{};
};

}  // namespace

std::unique_ptr<NtxIndex> NtxIndex::create(TableEnv& env, const std::string& name,
                                           std::string_view expression, const FieldList& fields,
                                           std::string_view alias, uint32_t record_count,
                                           const RecordReader& read,
                                           const BuildProgress& progress) {
  const std::string fname = file_name(name);
  // Progress counts the work as reading n records, about n log2 n comparisons in the sort and
  // writing n keys, and reports it scaled to n.
  const uint64_t n = record_count;
  const uint64_t sort_work = n * static_cast<uint64_t>(std::bit_width(n));
  const double work_total = static_cast<double>(2 * n + sort_work);
  auto report = [&](uint64_t work) {
    if (progress) progress(static_cast<uint64_t>(static_cast<double>(work) / work_total * n), n);
  };
  uint64_t compared = 0;
  KeyExpr expr;
  KeyEvaluator eval;
  if (!parse_key_expr(expression, &expr) ||
      KeyEvaluator::bind(expr, fields, alias, &eval) != KeyBind::kOk) {
    raise_plain(env, gen::kDataType, dbfntx::kSubKeyValue, fname);
    return nullptr;
  }
  if (eval.value_length() == 0) {
    raise_plain(env, gen::kDataWidth, dbfntx::kSubKeyValue, fname);
    return nullptr;
  }
  const size_t k = std::min(eval.value_length(), kMaxKeyLength);
  const size_t m = max_keys_per_page(k);

  // The tree is built in a file of its own beside the index and takes the index's name only
  // when it is whole and on disk: a build that stops half way leaves the old file, or none, so
  // the next run builds again rather than trusting half an index. A file left by such a build
  // is replaced here.
  const std::string building = fname + kBuildSuffix;
  std::unique_ptr<File> f =
      create_with_retry(env.fs, env.faults, building,
                        {dbfntx::kSubsystem, gen::kCreate, dbfntx::kSubCreateIndex, fname});
  if (!f) return nullptr;
  std::unique_ptr<NtxIndex> idx(new NtxIndex(env, fname, std::move(f)));
  auto abandon = [&]() -> std::unique_ptr<NtxIndex> {
    idx->close();
    // A half-built file that stays is replaced by the next build, and never read.
    (void)env.fs.erase(building);
    return nullptr;
  };
  idx->eval_ = eval;
  Header& h = idx->header_;
  h.expression = std::string(expression);
  h.key_length = static_cast<uint16_t>(k);
  h.max_keys = static_cast<uint16_t>(m);

  // The keys, turned into collation ranks so that sorting is a plain byte comparison. Distinct
  // bytes have distinct ranks, so the ranks turn back into the bytes; were that ever not so, the
  // keys stay as they are and are compared rank by rank.
  const auto& ranks = rank_table();
  std::array<uint8_t, 256> byte_of{};
  std::array<bool, 256> rank_used{};
  bool by_rank = true;
  for (int b = 0; b < 256; ++b) {
    by_rank = by_rank && !rank_used[ranks[b]];
    rank_used[ranks[b]] = true;
    byte_of[ranks[b]] = static_cast<uint8_t>(b);
  }
  if (!by_rank) {
    for (int b = 0; b < 256; ++b) byte_of[b] = static_cast<uint8_t>(b);
  }
  std::vector<char> keys(size_t{record_count} * k);
  std::string image;
  for (uint32_t r = 1; r <= record_count; ++r) {
    if (!read(r, &image)) return abandon();
    report(r);
    const std::string key = eval.key(image, k);
    char* dst = keys.data() + size_t{r - 1} * k;
    for (size_t i = 0; i < k; ++i) {
      const uint8_t b = static_cast<uint8_t>(key[i]);
      dst[i] = static_cast<char>(by_rank ? ranks[b] : b);
    }
  }
  std::vector<uint32_t> order(record_count);
  std::iota(order.begin(), order.end(), 1u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if ((++compared & 0xFFF) == 0 && progress) report(n + std::min(compared, sort_work));
    const char* ka = keys.data() + size_t{a - 1} * k;
    const char* kb = keys.data() + size_t{b - 1} * k;
    return by_rank ? std::memcmp(ka, kb, k) < 0 : compare_keys(ka, kb, k) < 0;
  });

  std::array<uint8_t, kPageSize> zero{};
  int rc = idx->file_->write_at(0, zero.data(), kPageSize);  // the header's place
  if (rc != os::kOk) {
    raise_plain(env, gen::kWrite, dbfntx::kSubWrite, fname, rc);
    return abandon();
  }
  PageAppender out(*idx->file_);
  std::vector<OpenPage> levels;
  levels.emplace_back(k, m);
  std::string raw(k, ' ');
  uint64_t written = 0;
  for (uint32_t recno : order) {
    report(n + sort_work + ++written);
    const char* ranked = keys.data() + size_t{recno - 1} * k;
    for (size_t i = 0; i < k; ++i)
      raw[i] = static_cast<char>(byte_of[static_cast<uint8_t>(ranked[i])]);
    if (!levels[0].full()) {
      levels[0].add(raw.data(), recno, 0);
      continue;
    }
    uint32_t finished = out.append(levels[0].finish(0));
    levels[0].reset();
    for (size_t level = 1;; ++level) {
      if (level == levels.size()) levels.emplace_back(k, m);
      if (!levels[level].full()) {
        levels[level].add(raw.data(), recno, finished);
        break;
      }
      finished = out.append(levels[level].finish(finished));
      levels[level].reset();
    }
  }
  keys = {};
  order = {};
  uint32_t finished = 0;
  for (OpenPage& level : levels) finished = out.append(level.finish(finished));
  if (out.flush() != os::kOk) {
    raise_plain(env, gen::kWrite, dbfntx::kSubWrite, fname, out.rc());
    return abandon();
  }
  h.root = finished;
  idx->file_size_ = out.end();

  bool ok = idx->guarded([&] {
    idx->balance_right_edge();
    idx->header_dirty_ = false;
    idx->flush();
    h.version = 1;
    std::array<uint8_t, kPageSize> head{};
    encode_header(h, head.data());
    int wrc = idx->file_->write_at(0, head.data(), kPageSize);
    if (wrc == os::kOk) wrc = idx->file_->flush();
    if (wrc == os::kOk) wrc = env.fs.rename(building, fname);
    // The index is the table's once its name is on the disk: a failure is its write fault, and
    // the file goes again, as from a build that failed before.
    if (wrc == os::kOk && (wrc = env.fs.sync_directory_of(fname)) != os::kOk) {
      idx->close();
      (void)env.fs.erase(fname);  // a whole index that stays is as good as the new one
    }
    if (wrc != os::kOk) idx->fail(gen::kWrite, dbfntx::kSubWrite, wrc);
  });
  if (!ok) return abandon();
  return idx;
}

}  // namespace dok
