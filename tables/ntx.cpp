#include "tables/ntx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "base/little_endian.h"
#include "tables/open_retry.h"
#include "text/cp858.h"

namespace dok {
namespace ntx {
namespace {

// A 0x00-terminated text field of at most width bytes.
std::string get_text(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
void put_text(uint8_t* p, size_t width, const std::string& s) {
  std::memset(p, 0, width);
  std::memcpy(p, s.data(), std::min(width, s.size()));
}

size_t table_end(size_t m) {
  return 2 + 2 * (m + 1);
}

const std::array<uint8_t, 256>& rank_table() {
  static const std::array<uint8_t, 256> ranks = [] {
    std::array<uint8_t, 256> r{};
    for (int b = 0; b < 256; ++b) r[b] = cp858::rank(static_cast<unsigned char>(b));
    return r;
  }();
  return ranks;
}

}  // namespace

uint16_t max_keys_per_page(size_t key_length) {
  size_t q = 1022 / (key_length + 10);
  size_t m = q - 1;
  if (m % 2 == 1 && m > 2) --m;
  return static_cast<uint16_t>(m);
}

void encode_header(const Header& h, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  put_le16(page + kOffFlags, h.flags);
  put_le16(page + kOffVersion, h.version);
  put_le32(page + kOffRoot, h.root);
  put_le32(page + kOffFreeList, h.free_list);
  put_le16(page + kOffEntrySize, h.key_length + 8u);
  put_le16(page + kOffKeyLength, h.key_length);
  put_le16(page + kOffDecimals, h.decimals);
  put_le16(page + kOffMaxKeys, h.max_keys);
  put_le16(page + kOffHalfPage, h.max_keys / 2u);
  put_text(page + kOffExpression, kTextSize, h.expression);
  page[kOffUnique] = h.unique ? 1 : 0;
  page[kOffDescending] = h.descending ? 1 : 0;
  put_text(page + kOffCondition, kTextSize, h.condition);
  put_text(page + kOffOrderName, kOrderNameSize, h.order_name);
  page[kOffCustom] = h.custom ? 1 : 0;
}

std::string decode_header(const uint8_t* page, Header* out) {
  Header h;
  h.flags = get_le16(page + kOffFlags);
  h.version = get_le16(page + kOffVersion);
  h.root = get_le32(page + kOffRoot);
  h.free_list = get_le32(page + kOffFreeList);
  h.key_length = get_le16(page + kOffKeyLength);
  h.decimals = get_le16(page + kOffDecimals);
  h.max_keys = get_le16(page + kOffMaxKeys);
  h.expression = get_text(page + kOffExpression, kTextSize);
  h.unique = page[kOffUnique] != 0;
  h.descending = page[kOffDescending] != 0;
  h.condition = get_text(page + kOffCondition, kTextSize);
  h.order_name = get_text(page + kOffOrderName, kOrderNameSize);
  h.custom = page[kOffCustom] != 0;

  char buf[96];
  if ((h.flags & kFlagsRejected) != 0 ||
      ((h.flags & kFlagsPlain) != kFlagsPlain && h.flags != kFlagsConditional)) {
    std::snprintf(buf, sizeof buf, "flags 0x%04X not accepted", h.flags);
    return buf;
  }
  KeyExpr expr;
  if (page[kOffExpression] < 0x20 || !parse_key_expr(h.expression, &expr)) {
    return "key expression \"" + cp858::to_utf8(h.expression) + "\" not valid";
  }
  if (h.key_length < 1 || h.key_length > kMaxKeyLength) {
    std::snprintf(buf, sizeof buf, "key length %u outside 1..256", h.key_length);
    return buf;
  }
  if (h.max_keys < 2 || (h.max_keys + 1u) * (h.key_length + 10u) > kPageSize - 2) {
    std::snprintf(buf, sizeof buf, "%u keys of length %u do not fit a page", h.max_keys,
                  h.key_length);
    return buf;
  }
  if (h.root < kPageSize || h.root % kPageSize != 0) {
    std::snprintf(buf, sizeof buf, "root offset %u not a key page", h.root);
    return buf;
  }
  if (h.free_list % kPageSize != 0) {
    std::snprintf(buf, sizeof buf, "free list offset %u not on a page boundary", h.free_list);
    return buf;
  }
  *out = std::move(h);
  return {};
}

size_t PageView::count() const {
  return get_le16(p_);
}
uint16_t PageView::slot(size_t pos) const {
  return get_le16(p_ + 2 + 2 * pos);
}
uint32_t PageView::child(size_t pos) const {
  return get_le32(p_ + slot(pos));
}
uint32_t PageView::recno(size_t pos) const {
  return get_le32(p_ + slot(pos) + 4);
}
std::string_view PageView::key(size_t pos) const {
  return std::string_view(reinterpret_cast<const char*>(p_ + slot(pos) + 8), k_);
}

std::string check_page(const uint8_t* page, size_t key_length, size_t max_keys) {
  char buf[96];
  size_t n = get_le16(page);
  if (n > max_keys) {
    std::snprintf(buf, sizeof buf, "%zu keys, more than %zu", n, max_keys);
    return buf;
  }
  const size_t base = table_end(max_keys);
  const size_t entry = key_length + 8;
  std::array<bool, kPageSize> used{};
  for (size_t pos = 0; pos <= max_keys; ++pos) {
    size_t off = get_le16(page + 2 + 2 * pos);
    if (off < base || (off - base) % entry != 0 || off + entry > kPageSize) {
      std::snprintf(buf, sizeof buf, "offset table position %zu names %zu, not a slot", pos, off);
      return buf;
    }
    size_t slot = (off - base) / entry;
    if (used[slot]) {
      std::snprintf(buf, sizeof buf, "slot at %zu named twice in the offset table", off);
      return buf;
    }
    used[slot] = true;
  }
  PageView v(page, key_length, max_keys);
  const bool leaf = v.child(0) == 0;
  for (size_t pos = 0; pos <= n; ++pos) {
    uint32_t c = v.child(pos);
    if ((c == 0) != leaf) return "children mix 0 and page offsets";
    if (c % kPageSize != 0) {
      std::snprintf(buf, sizeof buf, "child offset %u not on a page boundary", c);
      return buf;
    }
  }
  return {};
}

int compare_keys(const char* a, const char* b, size_t n) {
  const auto& r = rank_table();
  for (size_t i = 0; i < n; ++i) {
    int d = int{r[static_cast<uint8_t>(a[i])]} - int{r[static_cast<uint8_t>(b[i])]};
    if (d != 0) return d;
  }
  return 0;
}

}  // namespace ntx

using namespace ntx;

namespace {

constexpr const char* kSubsystem = "DBFNTX";
constexpr size_t kCacheLimit = 512;  // pages kept between operations: the upper levels stay
constexpr size_t kDepthCap = 64;
constexpr const char* kBuildSuffix = ".tmp";  // "dok.ntx.tmp": the index while it is built

void init_fresh(uint8_t* p, size_t k, size_t m) {
  std::memset(p, 0, kPageSize);
  const size_t base = 2 + 2 * (m + 1);
  for (size_t i = 0; i <= m; ++i)
    put_le16(p + 2 + 2 * i, static_cast<uint32_t>(base + i * (k + 8)));
}

void put_entry(uint8_t* slot, std::string_view key, uint32_t recno, uint32_t child, size_t k) {
  put_le32(slot, child);
  put_le32(slot + 4, recno);
  std::memset(slot + 8, ' ', k);
  std::memcpy(slot + 8, key.data(), std::min(k, key.size()));
}

}  // namespace

struct NtxIndex::Page {
  uint32_t offset = 0;
  bool dirty = false;
  bool taken = false;  // allocated by this step: written before the pages that refer to it
  uint64_t used = 0;
  std::array<uint8_t, kPageSize> b{};
};

std::string NtxIndex::file_name(const std::string& name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + ".ntx";
}

NtxIndex::NtxIndex(TableEnv& env, std::string name, std::unique_ptr<File> file)
    : env_(env), name_(std::move(name)), file_(std::move(file)) {}

NtxIndex::~NtxIndex() {
  if (file_) file_->close();
}

void NtxIndex::fail(int gen_code, int sub_code, int os_code) const {
  throw Failure{make_fault(kSubsystem, gen_code, sub_code, name_, {}, os_code, false, false)};
}

template <typename Fn>
bool NtxIndex::guarded(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const Failure& f) {
    // What is in memory may be half done: forget it and read the file afresh next time. The
    // file may be half done too, or was found damaged: it takes no further changes.
    broken_ = true;
    cache_.clear();
    cursor_.clear();
    cursor_generation_ = ~uint64_t{0};
    header_dirty_ = false;
    ++generation_;
    env_.faults.raise(f.fault);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

size_t NtxIndex::max_depth() const {
  uint64_t pages = file_size_ / kPageSize;
  return static_cast<size_t>(std::clamp<uint64_t>(pages > 0 ? pages - 1 : 0, 1, kDepthCap));
}

NtxIndex::Page& NtxIndex::page(uint32_t offset) {
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    it->second->used = ++use_clock_;
    return *it->second;
  }
  if (offset < kPageSize || offset % kPageSize != 0 || offset + uint64_t{kPageSize} > file_size_) {
    fail(gen::kCorruption, kSubCorrupt);
  }
  auto p = std::make_unique<Page>();
  p->offset = offset;
  ++page_reads_;
  size_t got = 0;
  int rc = file_->read_at(offset, p->b.data(), kPageSize, &got);
  if (rc != os::kOk || got != kPageSize) fail(gen::kRead, kSubRead, rc);
  if (!check_page(p->b.data(), header_.key_length, header_.max_keys).empty()) {
    fail(gen::kCorruption, kSubCorrupt);
  }
  p->used = ++use_clock_;
  Page& ref = *p;
  cache_[offset] = std::move(p);
  return ref;
}

NtxIndex::Page& NtxIndex::fresh_page(uint32_t offset) {
  auto it = cache_.find(offset);
  if (it == cache_.end()) {
    auto p = std::make_unique<Page>();
    p->offset = offset;
    it = cache_.emplace(offset, std::move(p)).first;
  }
  Page& p = *it->second;
  init_fresh(p.b.data(), header_.key_length, header_.max_keys);
  p.dirty = true;
  p.used = ++use_clock_;
  return p;
}

uint32_t NtxIndex::allocate_page() {
  uint32_t offset = header_.free_list;
  if (offset != 0) {
    Page& p = page(offset);
    if (count(p) != 0) fail(gen::kCorruption, kSubCorrupt);
    header_.free_list = child_at(p, 0);
  } else {
    if (file_size_ + kPageSize > UINT32_MAX) fail(gen::kLimit, kSubWrite);
    offset = static_cast<uint32_t>(file_size_);
    file_size_ += kPageSize;
  }
  fresh_page(offset).taken = true;
  header_dirty_ = true;
  return offset;
}

void NtxIndex::free_page(uint32_t offset) {
  Page& p = fresh_page(offset);
  put_le32(p.b.data() + PageView(p.b.data(), header_.key_length, header_.max_keys).slot(0),
           header_.free_list);
  header_.free_list = offset;
  header_dirty_ = true;
}

// Pages taken by this step go first, so that no page on disk ever names one beyond the end of
// the file or one not yet written; then the changed pages; the header, which may name a new
// root, comes last.
void NtxIndex::flush() {
  std::vector<Page*> dirty;
  for (auto& [off, p] : cache_) {
    if (p->dirty) dirty.push_back(p.get());
  }
  std::sort(dirty.begin(), dirty.end(), [](Page* a, Page* b) {
    return a->taken != b->taken ? a->taken : a->offset < b->offset;
  });
  for (Page* p : dirty) {
    int rc = file_->write_at(p->offset, p->b.data(), kPageSize);
    if (rc != os::kOk) fail(gen::kWrite, kSubWrite, rc);
    p->dirty = false;
    p->taken = false;
  }
  if (header_dirty_) {
    ++header_.version;
    uint8_t live[kLiveHeaderBytes];
    put_le16(live + kOffFlags, header_.flags);
    put_le16(live + kOffVersion, header_.version);
    put_le32(live + kOffRoot, header_.root);
    put_le32(live + kOffFreeList, header_.free_list);
    int rc = file_->write_at(0, live, sizeof live);
    if (rc != os::kOk) fail(gen::kWrite, kSubWrite, rc);
    header_dirty_ = false;
  }
}

void NtxIndex::trim_cache() {
  if (cache_.size() <= kCacheLimit) return;
  std::vector<std::pair<uint64_t, uint32_t>> clean;
  for (auto& [off, p] : cache_) {
    if (!p->dirty) clean.emplace_back(p->used, off);
  }
  size_t drop = std::min(clean.size(), cache_.size() - kCacheLimit / 2);
  std::nth_element(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(drop), clean.end());
  for (size_t i = 0; i < drop; ++i) cache_.erase(clean[i].second);
}

size_t NtxIndex::count(const Page& p) const {
  return get_le16(p.b.data());
}

bool NtxIndex::is_leaf(const Page& p) const {
  return child_at(p, 0) == 0;
}

std::string_view NtxIndex::key_at(const Page& p, size_t pos) const {
  return PageView(p.b.data(), header_.key_length, header_.max_keys).key(pos);
}

uint32_t NtxIndex::recno_at(const Page& p, size_t pos) const {
  return PageView(p.b.data(), header_.key_length, header_.max_keys).recno(pos);
}

uint32_t NtxIndex::child_at(const Page& p, size_t pos) const {
  return PageView(p.b.data(), header_.key_length, header_.max_keys).child(pos);
}

void NtxIndex::set_child_at(Page& p, size_t pos, uint32_t child) {
  put_le32(p.b.data() + get_le16(p.b.data() + 2 + 2 * pos), child);
  p.dirty = true;
}

std::vector<NtxIndex::Entry> NtxIndex::entries(const Page& p, uint32_t* rightmost) const {
  size_t n = count(p);
  std::vector<Entry> es;
  es.reserve(n + 2);
  for (size_t i = 0; i < n; ++i) {
    es.push_back(Entry{std::string(key_at(p, i)), recno_at(p, i), child_at(p, i)});
  }
  *rightmost = child_at(p, n);
  return es;
}

void NtxIndex::store(Page& p, const std::vector<Entry>& es, uint32_t rightmost) {
  const size_t k = header_.key_length;
  const size_t m = header_.max_keys;
  init_fresh(p.b.data(), k, m);
  put_le16(p.b.data(), static_cast<uint32_t>(es.size()));
  const size_t base = table_end(m);
  for (size_t i = 0; i < es.size(); ++i) {
    put_entry(p.b.data() + base + i * (k + 8), es[i].key, es[i].recno, es[i].child, k);
  }
  put_le32(p.b.data() + base + es.size() * (k + 8), rightmost);
  p.dirty = true;
}

// The free slot at position n+1 takes the entry; positions pos..n move up by one.
void NtxIndex::insert_in_place(Page& p, size_t pos, const Entry& e) {
  uint8_t* b = p.b.data();
  size_t n = get_le16(b);
  uint16_t slot = get_le16(b + 2 + 2 * (n + 1));
  for (size_t i = n + 1; i > pos; --i) put_le16(b + 2 + 2 * i, get_le16(b + 2 + 2 * (i - 1)));
  put_le16(b + 2 + 2 * pos, slot);
  put_entry(b + slot, e.key, e.recno, e.child, header_.key_length);
  put_le16(b, static_cast<uint32_t>(n + 1));
  p.dirty = true;
}

// The reverse: positions pos+1..n move down, the freed slot becomes the first free one.
void NtxIndex::remove_in_place(Page& p, size_t pos) {
  uint8_t* b = p.b.data();
  size_t n = get_le16(b);
  uint16_t slot = get_le16(b + 2 + 2 * pos);
  for (size_t i = pos; i < n; ++i) put_le16(b + 2 + 2 * i, get_le16(b + 2 + 2 * (i + 1)));
  put_le16(b + 2 + 2 * n, slot);
  std::memset(b + slot, 0, header_.key_length + 8);
  put_le16(b, static_cast<uint32_t>(n - 1));
  p.dirty = true;
}

int NtxIndex::cmp(std::string_view a, std::string_view b) const {
  int r = compare_keys(a.data(), b.data(), std::min(a.size(), b.size()));
  return header_.descending ? -r : r;
}

// ---------------------------------------------------------------------------------------------
// Walking

void NtxIndex::check_depth(size_t depth) const {
  if (depth > max_depth()) fail(gen::kCorruption, kSubCorrupt);
}

// Drops finished levels: the path then ends on the next entry in key order, or is empty.
void NtxIndex::settle(std::vector<Step>* path) {
  while (!path->empty() && path->back().pos >= count(page(path->back().page))) path->pop_back();
}

void NtxIndex::leftmost(uint32_t from, std::vector<Step>* path) {
  uint32_t off = from;
  for (;;) {
    check_depth(path->size() + 1);
    Page& p = page(off);
    path->push_back(Step{off, 0});
    if (is_leaf(p)) break;
    off = child_at(p, 0);
  }
  settle(path);
}

void NtxIndex::lower_bound(std::string_view value, std::vector<Step>* path) {
  path->clear();
  uint32_t off = header_.root;
  for (;;) {
    check_depth(path->size() + 1);
    Page& p = page(off);
    size_t lo = 0;
    size_t hi = count(p);
    while (lo < hi) {  // first position whose key is not less than value
      size_t mid = (lo + hi) / 2;
      if (cmp(key_at(p, mid), value) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path->push_back(Step{off, lo});
    if (is_leaf(p)) break;
    off = child_at(p, lo);
  }
  settle(path);
}

std::vector<NtxIndex::Step> NtxIndex::descend_for_insert(std::string_view key) {
  std::vector<Step> path;
  uint32_t off = header_.root;
  for (;;) {
    check_depth(path.size() + 1);
    Page& p = page(off);
    size_t lo = 0;
    size_t hi = count(p);
    while (lo < hi) {  // first position whose key is greater than key
      size_t mid = (lo + hi) / 2;
      if (cmp(key_at(p, mid), key) <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path.push_back(Step{off, lo});
    if (is_leaf(p)) break;
    off = child_at(p, lo);
  }
  return path;
}

bool NtxIndex::advance(std::vector<Step>* path) {
  if (path->empty()) return false;
  Step& at = path->back();
  Page& p = page(at.page);
  if (!is_leaf(p)) {
    ++at.pos;  // the subtree right of the entry, then its leftmost key
    leftmost(child_at(p, at.pos), path);
  } else {
    ++at.pos;
    settle(path);
  }
  return !path->empty();
}

uint32_t NtxIndex::cursor_recno() {
  if (cursor_.empty()) return 0;
  return recno_at(page(cursor_.back().page), cursor_.back().pos);
}

void NtxIndex::count_step() {
  // A sound tree holds fewer entries than its pages have slots; a walk that goes on longer
  // is running through pages shared between subtrees.
  if (++walk_steps_ > (file_size_ / kPageSize + 1) * (header_.max_keys + 1ull)) {
    fail(gen::kCorruption, kSubCorrupt);
  }
}

// ---------------------------------------------------------------------------------------------
// Insertion and removal

void NtxIndex::insert_entry(std::string_view key, uint32_t recno) {
  const size_t m = header_.max_keys;
  std::vector<Step> path = descend_for_insert(key);
  Entry e{std::string(key), recno, 0};
  size_t level = path.size() - 1;
  for (;;) {
    Page& p = page(path[level].page);
    const size_t pos = path[level].pos;
    const size_t n = count(p);
    if (n < m) {
      insert_in_place(p, pos, e);
      break;
    }
    if (level > 0) {
      Page& parent = page(path[level - 1].page);
      const size_t ci = path[level - 1].pos;
      const size_t pn = count(parent);
      if (ci < pn || ci > 0) {
        const bool p_is_left = ci < pn;  // the right neighbour when there is one
        const size_t sep = p_is_left ? ci : ci - 1;
        Page& other = page(child_at(parent, p_is_left ? ci + 1 : ci - 1));
        const size_t no = count(other);
        if (n + no <= 2 * m - 2) {
          rebalance_pair(parent, sep, &e, p_is_left ? pos : no + 1 + pos);
          break;
        }
      }
    }
    // Split: the new page takes the first half, the next entry goes up with it as its child.
    uint32_t rightmost = 0;
    std::vector<Entry> es = entries(p, &rightmost);
    es.insert(es.begin() + static_cast<std::ptrdiff_t>(pos), e);
    const size_t h = (m + 1) / 2;
    const uint32_t new_off = allocate_page();
    Page& np = page(new_off);
    Entry up = es[h];
    store(np, std::vector<Entry>(es.begin(), es.begin() + static_cast<std::ptrdiff_t>(h)),
          up.child);
    store(p, std::vector<Entry>(es.begin() + static_cast<std::ptrdiff_t>(h) + 1, es.end()),
          rightmost);
    up.child = new_off;
    if (level == 0) {
      const uint32_t root_off = allocate_page();
      store(page(root_off), std::vector<Entry>{up}, path[0].page);
      header_.root = root_off;
      header_dirty_ = true;
      break;
    }
    e = std::move(up);
    --level;
  }
  ++generation_;
}

// The entries of two neighbour pages with the parent's separator between them, in key order;
// the separator carries the left page's rightmost child.
std::vector<NtxIndex::Entry> NtxIndex::pair_entries(const Page& parent, size_t sep,
                                                    const Page& left, const Page& right,
                                                    uint32_t* right_rightmost) const {
  uint32_t left_rightmost = 0;
  std::vector<Entry> seq = entries(left, &left_rightmost);
  seq.push_back(Entry{std::string(key_at(parent, sep)), recno_at(parent, sep), left_rightmost});
  std::vector<Entry> re = entries(right, right_rightmost);
  seq.insert(seq.end(), re.begin(), re.end());
  return seq;
}

// Lays the two children around parent entry sep out again: the left page keeps the first half,
// the next entry becomes the separator. With extra, that entry then joins at position at of the
// combined sequence (counted without it).
void NtxIndex::rebalance_pair(Page& parent, size_t sep, const Entry* extra, size_t at) {
  Page& left = page(child_at(parent, sep));
  Page& right = page(child_at(parent, sep + 1));
  uint32_t right_rightmost = 0;
  std::vector<Entry> seq = pair_entries(parent, sep, left, right, &right_rightmost);

  const size_t h = seq.size() / 2;
  std::vector<Entry> l(seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(h));
  const Entry mid = seq[h];
  std::vector<Entry> r(seq.begin() + static_cast<std::ptrdiff_t>(h) + 1, seq.end());
  if (extra != nullptr) {
    if (at <= h) {
      l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), *extra);
    } else {
      r.insert(r.begin() + static_cast<std::ptrdiff_t>(at - h - 1), *extra);
    }
  }
  store(left, l, mid.child);
  store(right, r, right_rightmost);
  uint8_t* slot = parent.b.data() + get_le16(parent.b.data() + 2 + 2 * sep);
  put_entry(slot, mid.key, mid.recno, get_le32(slot), header_.key_length);
  parent.dirty = true;
}

bool NtxIndex::remove_entry(std::string_view key, uint32_t recno) {
  std::vector<Step> path;
  lower_bound(key, &path);
  walk_steps_ = 0;
  for (;;) {
    if (path.empty()) return false;
    Page& p = page(path.back().page);
    if (cmp(key_at(p, path.back().pos), key) != 0) return false;
    if (recno_at(p, path.back().pos) == recno) break;
    count_step();
    advance(&path);
  }
  Page& at = page(path.back().page);
  const size_t pos = path.back().pos;
  if (!is_leaf(at)) {
    // An inner entry takes its predecessor's place: the last key of its left subtree.
    uint32_t off = child_at(at, pos);
    for (;;) {
      check_depth(path.size() + 1);
      Page& c = page(off);
      size_t n = count(c);
      if (is_leaf(c)) {
        if (n == 0) fail(gen::kCorruption, kSubCorrupt);
        path.push_back(Step{off, n - 1});
        break;
      }
      path.push_back(Step{off, n});
      off = child_at(c, n);
    }
    Page& leaf = page(path.back().page);
    uint8_t* slot = at.b.data() + get_le16(at.b.data() + 2 + 2 * pos);
    put_entry(slot, key_at(leaf, path.back().pos), recno_at(leaf, path.back().pos), get_le32(slot),
              header_.key_length);
    at.dirty = true;
  }
  remove_in_place(page(path.back().page), path.back().pos);
  fix_underflow(path);
  ++generation_;
  return true;
}

void NtxIndex::fix_underflow(std::vector<Step>& path) {
  const size_t m = header_.max_keys;
  for (size_t level = path.size() - 1; level > 0; --level) {
    Page& p = page(path[level].page);
    if (count(p) >= m / 2) break;
    Page& parent = page(path[level - 1].page);
    const size_t ci = path[level - 1].pos;
    const size_t pn = count(parent);
    if (pn == 0) break;
    const size_t sep = ci < pn ? ci : ci - 1;
    Page& left = page(child_at(parent, sep));
    Page& right = page(child_at(parent, sep + 1));
    if (count(left) + count(right) + 1 <= m) {
      uint32_t right_rightmost = 0;
      std::vector<Entry> seq = pair_entries(parent, sep, left, right, &right_rightmost);
      store(left, seq, right_rightmost);
      const uint32_t left_off = left.offset;
      const uint32_t right_off = right.offset;
      remove_in_place(parent, sep);
      set_child_at(parent, sep, left_off);
      free_page(right_off);
    } else {
      rebalance_pair(parent, sep, nullptr, 0);
    }
  }
  Page& root = page(header_.root);
  if (count(root) == 0 && !is_leaf(root)) {
    const uint32_t old = header_.root;
    header_.root = child_at(root, 0);
    free_page(old);
    header_dirty_ = true;
  }
}

void NtxIndex::balance_right_edge() {
  uint32_t off = header_.root;
  for (size_t depth = 1;; ++depth) {
    check_depth(depth);
    Page& p = page(off);
    if (is_leaf(p)) break;
    const size_t n = count(p);
    const uint32_t c = child_at(p, n);
    if (n > 0 && count(page(c)) < header_.max_keys / 2u) rebalance_pair(p, n - 1, nullptr, 0);
    off = c;
  }
}

// ---------------------------------------------------------------------------------------------
// Public operations

std::string NtxIndex::key_of(std::string_view record) const {
  return eval_.key(record, header_.key_length);
}

uint32_t NtxIndex::first() {
  uint32_t r = 0;
  trim_cache();
  guarded([&] {
    walk_steps_ = 0;
    cursor_.clear();
    leftmost(header_.root, &cursor_);
    cursor_generation_ = generation_;
    r = cursor_recno();
  });
  return r;
}

uint32_t NtxIndex::next(uint32_t current_recno, std::string_view current_record) {
  uint32_t r = 0;
  trim_cache();
  guarded([&] {
    if (cursor_generation_ != generation_ || cursor_.empty() || cursor_recno() != current_recno) {
      // Find the entry again by its key; when it is not there, go on from the first greater key.
      const std::string key = key_of(current_record);
      lower_bound(key, &cursor_);
      cursor_generation_ = generation_;
      walk_steps_ = 0;
      for (;;) {
        if (cursor_.empty()) return;
        Page& p = page(cursor_.back().page);
        if (cmp(key_at(p, cursor_.back().pos), key) != 0) {
          r = cursor_recno();
          return;
        }
        if (recno_at(p, cursor_.back().pos) == current_recno) break;
        count_step();
        advance(&cursor_);
      }
    }
    count_step();
    advance(&cursor_);
    r = cursor_recno();
  });
  return r;
}

uint32_t NtxIndex::seek(std::string_view key, bool soft, bool* found) {
  uint32_t r = 0;
  bool hit = false;
  trim_cache();
  guarded([&] {
    const std::string_view value = key.substr(0, header_.key_length);
    lower_bound(value, &cursor_);
    cursor_generation_ = generation_;
    walk_steps_ = 0;
    if (cursor_.empty()) return;
    hit = cmp(key_at(page(cursor_.back().page), cursor_.back().pos), value) == 0;
    if (hit || soft) {
      r = cursor_recno();
    } else {
      cursor_.clear();
    }
  });
  *found = hit;
  return r;
}

bool NtxIndex::confirm_landing(uint32_t recno, std::string_view record) {
  if (cursor_.empty() || cursor_generation_ != generation_) return true;
  bool same = true;
  guarded([&] {
    const Page& p = page(cursor_.back().page);
    same = !record.empty() && recno_at(p, cursor_.back().pos) == recno &&
           key_of(record) == key_at(p, cursor_.back().pos);
  });
  if (same) return true;
  cursor_.clear();
  Fault f = make_fault(kSubsystem, gen::kCorruption, kSubCorrupt, name_);
  std::string base = name_;
  if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
  f.description += " (the index does not fit its table; doktool reindex " + base + " rebuilds it)";
  env_.faults.raise(f);
  return false;
}

bool NtxIndex::insert_key(std::string_view key, uint32_t recno) {
  if (broken_) return false;
  trim_cache();
  return guarded([&] {
    std::string k(key.substr(0, header_.key_length));
    k.resize(header_.key_length, ' ');
    if (header_.unique) {
      std::vector<Step> path;
      lower_bound(k, &path);
      if (!path.empty() && cmp(key_at(page(path.back().page), path.back().pos), k) == 0) return;
    }
    insert_entry(k, recno);
    flush();
  });
}

bool NtxIndex::remove_key(std::string_view key, uint32_t recno) {
  bool removed = false;
  if (broken_) return false;
  trim_cache();
  guarded([&] {
    std::string k(key.substr(0, header_.key_length));
    k.resize(header_.key_length, ' ');
    if (!remove_entry(k, recno)) fail(gen::kCorruption, kSubCorrupt);
    flush();
    removed = true;
  });
  return removed;
}

bool NtxIndex::record_written(uint32_t recno, std::string_view old_record,
                              std::string_view new_record) {
  if (header_.custom || (header_.flags & 0x0020) != 0) return true;  // maintained by its owner
  const std::string new_key = key_of(new_record);
  if (old_record.empty()) return insert_key(new_key, recno);
  const std::string old_key = key_of(old_record);
  if (old_key == new_key) return true;
  if (broken_) return false;
  trim_cache();
  return guarded([&] {
    if (!remove_entry(old_key, recno)) fail(gen::kCorruption, kSubCorrupt);
    insert_entry(new_key, recno);
    flush();
  });
}

bool NtxIndex::for_each(const std::function<void(std::string_view, uint32_t)>& fn) {
  trim_cache();
  return guarded([&] {
    std::vector<Step> path;
    leftmost(header_.root, &path);
    walk_steps_ = 0;
    while (!path.empty()) {
      Page& p = page(path.back().page);
      fn(key_at(p, path.back().pos), recno_at(p, path.back().pos));
      count_step();
      advance(&path);
    }
  });
}

void NtxIndex::close() {
  if (!file_) return;
  file_->close();
  file_.reset();
  cache_.clear();
}

// ---------------------------------------------------------------------------------------------
// Open and create

namespace {

void raise_plain(TableEnv& env, int gen_code, int sub_code, const std::string& fname,
                 int os_code = 0) {
  env.faults.raise(make_fault(kSubsystem, gen_code, sub_code, fname, {}, os_code, false, false));
}

}  // namespace

std::unique_ptr<NtxIndex> NtxIndex::open(TableEnv& env, const std::string& name,
                                         const FieldList& fields, std::string_view alias) {
  const std::string fname = file_name(name);
  std::unique_ptr<File> f =
      open_with_retry(env.fs, env.faults, fname, OpenMode::kExclusiveReadWrite,
                      {kSubsystem, gen::kOpen, kSubOpen, fname});
  if (!f) return nullptr;
  std::unique_ptr<NtxIndex> idx(new NtxIndex(env, fname, std::move(f)));
  bool ok = idx->guarded([&] {
    int rc = idx->file_->size(&idx->file_size_);
    if (rc != os::kOk) idx->fail(gen::kRead, kSubRead, rc);
    std::array<uint8_t, kPageSize> head{};
    size_t got = 0;
    rc = idx->file_->read_at(0, head.data(), kPageSize, &got);
    if (rc != os::kOk) idx->fail(gen::kRead, kSubRead, rc);
    KeyExpr expr;
    // A file cut short or grown by a part page was not written by the page rules: pages written
    // at its end would not lie on page boundaries.
    if (got != kPageSize || idx->file_size_ % kPageSize != 0 ||
        !decode_header(head.data(), &idx->header_).empty() ||
        !parse_key_expr(idx->header_.expression, &expr) ||
        KeyEvaluator::bind(expr, fields, alias, &idx->eval_) != KeyBind::kOk ||
        idx->header_.root + uint64_t{kPageSize} > idx->file_size_ ||
        idx->header_.free_list + uint64_t{kPageSize} > idx->file_size_) {
      idx->fail(gen::kCorruption, kSubCorrupt);
    }
    idx->page(idx->header_.root);  // the root must be a sound page
  });
  if (!ok) return nullptr;
  return idx;
}

namespace {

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
    init_fresh(b_.data(), k_, m_);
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
    raise_plain(env, gen::kDataType, kSubKeyValue, fname);
    return nullptr;
  }
  if (eval.value_length() == 0) {
    raise_plain(env, gen::kDataWidth, kSubKeyValue, fname);
    return nullptr;
  }
  const size_t k = std::min(eval.value_length(), kMaxKeyLength);
  const size_t m = max_keys_per_page(k);

  // The tree is built in a file of its own beside the index and takes the index's name only
  // when it is whole and on disk: a build that stops half way leaves the old file, or none, so
  // the next run builds again rather than trusting half an index. A file left by such a build
  // is replaced here.
  const std::string building = fname + kBuildSuffix;
  std::unique_ptr<File> f = create_with_retry(env.fs, env.faults, building,
                                              {kSubsystem, gen::kCreate, kSubCreate, fname});
  if (!f) return nullptr;
  std::unique_ptr<NtxIndex> idx(new NtxIndex(env, fname, std::move(f)));
  auto abandon = [&]() -> std::unique_ptr<NtxIndex> {
    idx->close();
    env.fs.erase(building);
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
    raise_plain(env, gen::kWrite, kSubWrite, fname, rc);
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
    raise_plain(env, gen::kWrite, kSubWrite, fname, out.rc());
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
    if (wrc != os::kOk) idx->fail(gen::kWrite, kSubWrite, wrc);
  });
  if (!ok) return abandon();
  return idx;
}

}  // namespace dok

// ---------------------------------------------------------------------------------------------
// Check

namespace dok {
namespace {

// Walks the tree of a file in key order, reporting instead of failing.
class Checker {
 public:
  Checker(File& file, uint64_t size, const Header& h, NtxCheckReport* rep)
      : file_(file), size_(size), h_(h), rep_(rep), visited_(size / kPageSize, false) {}

  void walk() { visit(h_.root, 1, true); }
  const std::vector<std::pair<std::string, uint32_t>>& entries() const { return entries_; }
  const std::vector<bool>& visited() const { return visited_; }
  size_t leaf_depth() const { return leaf_depth_; }

  void problem(const std::string& text) {
    if (rep_->problems.size() < kMaxProblems) {
      rep_->problems.push_back(text);
    } else if (rep_->problems.size() == kMaxProblems) {
      rep_->problems.push_back("... further problems not listed");
    }
  }
  // A page offset usable as a page: "" or what is wrong with it.
  std::string bad_offset(uint32_t off) const {
    if (off % kPageSize != 0) return "not on a page boundary";
    if (off == 0) return "the header page";
    if (off + uint64_t{kPageSize} > size_) return "outside the file";
    return {};
  }
  bool read(uint32_t off, std::array<uint8_t, kPageSize>* b) {
    size_t got = 0;
    if (file_.read_at(off, b->data(), kPageSize, &got) != os::kOk || got != kPageSize) {
      problem("page " + std::to_string(off) + ": cannot be read");
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kMaxProblems = 100;

  void visit(uint32_t off, size_t depth, bool root) {
    const std::string where = "page " + std::to_string(off);
    if (std::string bad = bad_offset(off); !bad.empty()) {
      problem(where + ": offset " + bad);
      return;
    }
    if (visited_[off / kPageSize]) {
      problem(where + ": reached twice (a cycle or a shared page), not followed");
      return;
    }
    visited_[off / kPageSize] = true;
    if (depth > kDepthCap) {
      problem(where + ": tree deeper than " + std::to_string(kDepthCap) + " levels");
      return;
    }
    std::array<uint8_t, kPageSize> b{};
    if (!read(off, &b)) return;
    if (std::string bad = check_page(b.data(), h_.key_length, h_.max_keys); !bad.empty()) {
      problem(where + ": " + bad);
      return;
    }
    ++rep_->pages;
    PageView v(b.data(), h_.key_length, h_.max_keys);
    const size_t n = v.count();
    const bool leaf = v.leaf();
    const size_t low = root ? (leaf ? 0 : 1) : h_.max_keys / 2u;
    if (n < low) {
      problem(where + ": " + std::to_string(n) + " keys, fewer than " + std::to_string(low));
    }
    if (leaf) {
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (depth != leaf_depth_) {
        problem(where + ": leaf at depth " + std::to_string(depth) + ", others at " +
                std::to_string(leaf_depth_));
      }
    }
    for (size_t i = 0; i <= n; ++i) {
      if (!leaf) visit(v.child(i), depth + 1, false);
      if (i < n) entries_.emplace_back(std::string(v.key(i)), v.recno(i));
    }
  }

  File& file_;
  uint64_t size_;
  const Header& h_;
  NtxCheckReport* rep_;
  std::vector<bool> visited_;
  std::vector<std::pair<std::string, uint32_t>> entries_;
  size_t leaf_depth_ = 0;
};

std::string shown(std::string_view key) {
  return "\"" + cp858::to_utf8(key) + "\"";
}

}  // namespace

NtxCheckReport check_ntx(FileSystem& fs, const std::string& name, const FieldList& fields,
                         uint32_t record_count, const RecordReader& read) {
  const std::string fname = NtxIndex::file_name(name);
  std::unique_ptr<File> file;
  int rc = fs.open(fname, OpenMode::kSharedReadOnly, &file);
  if (rc != os::kOk) {
    NtxCheckReport rep;
    rep.problems.push_back(fname + ": cannot be opened (OS code " + std::to_string(rc) + ")");
    return rep;
  }
  return check_ntx_file(*file, fname, fields, record_count, read);
}

NtxCheckReport NtxIndex::check(const FieldList& fields, uint32_t record_count,
                               const RecordReader& read) {
  if (!file_) {
    NtxCheckReport rep;
    rep.problems.push_back(name_ + ": not open");
    return rep;
  }
  return check_ntx_file(*file_, name_, fields, record_count, read);
}

NtxCheckReport check_ntx_file(File& file_ref, const std::string& fname, const FieldList& fields,
                              uint32_t record_count, const RecordReader& read) {
  NtxCheckReport rep;
  File* file = &file_ref;
  uint64_t size = 0;
  int rc = file->size(&size);
  if (rc != os::kOk) {
    rep.problems.push_back(fname + ": size unknown (OS code " + std::to_string(rc) + ")");
    return rep;
  }
  std::array<uint8_t, kPageSize> head{};
  size_t got = 0;
  rc = file->read_at(0, head.data(), kPageSize, &got);
  if (rc != os::kOk || got != kPageSize) {
    rep.problems.push_back(fname + ": header cannot be read");
    return rep;
  }
  Header h;
  if (std::string bad = decode_header(head.data(), &h); !bad.empty()) {
    rep.problems.push_back("header: " + bad);
    return rep;
  }
  KeyExpr expr;
  KeyEvaluator eval;
  parse_key_expr(h.expression, &expr);
  if (KeyEvaluator::bind(expr, fields, "", &eval) != KeyBind::kOk) {
    rep.problems.push_back("header: key expression \"" + cp858::to_utf8(h.expression) +
                           "\" does not fit the table's fields");
    return rep;
  }

  Checker checker(*file, size, h, &rep);
  if (size % kPageSize != 0) {
    checker.problem("file size " + std::to_string(size) + " not a multiple of 1024");
  }
  checker.walk();
  rep.depth = checker.leaf_depth();
  const auto& entries = checker.entries();
  rep.keys = entries.size();
  for (size_t i = 1; i < entries.size(); ++i) {
    int c = compare_keys(entries[i - 1].first.data(), entries[i].first.data(), h.key_length);
    if (h.descending ? c < 0 : c > 0) {
      checker.problem("key " + shown(entries[i].first) + " of record " +
                      std::to_string(entries[i].second) + " stands after " +
                      shown(entries[i - 1].first));
    }
  }

  // Each record's key exactly once, with its record number.
  std::vector<uint8_t> seen(size_t{record_count} + 1, 0);
  std::vector<std::string> record_keys(size_t{record_count} + 1);
  std::string image;
  for (uint32_t r = 1; r <= record_count; ++r) {
    if (!read(r, &image)) {
      checker.problem("record " + std::to_string(r) + ": cannot be read");
      continue;
    }
    record_keys[r] = eval.key(image, h.key_length);
  }
  for (const auto& [key, recno] : entries) {
    if (recno < 1 || recno > record_count) {
      checker.problem("entry " + shown(key) + " names record " + std::to_string(recno) +
                      ", not in the table");
    } else if (key != record_keys[recno]) {
      checker.problem("record " + std::to_string(recno) + ": entry " + shown(key) +
                      " differs from its key " + shown(record_keys[recno]));
    } else if (seen[recno] < 255) {
      ++seen[recno];
    }
  }
  for (uint32_t r = 1; r <= record_count; ++r) {
    if (seen[r] == 0) {
      checker.problem("record " + std::to_string(r) + ": key " + shown(record_keys[r]) +
                      " missing");
    } else if (seen[r] > 1) {
      checker.problem("record " + std::to_string(r) + ": entered " + std::to_string(seen[r]) +
                      " times");
    }
  }

  // The free list: pages outside the tree, each once.
  std::vector<bool> tree = checker.visited();
  std::vector<bool> free_seen(tree.size(), false);
  uint32_t off = h.free_list;
  while (off != 0) {
    const std::string where = "free page " + std::to_string(off);
    if (std::string bad = checker.bad_offset(off); !bad.empty()) {
      checker.problem(where + ": offset " + bad);
      break;
    }
    if (tree[off / kPageSize]) {
      checker.problem(where + ": also in the tree");
      break;
    }
    if (free_seen[off / kPageSize]) {
      checker.problem(where + ": the free list runs in a cycle");
      break;
    }
    free_seen[off / kPageSize] = true;
    std::array<uint8_t, kPageSize> b{};
    if (!checker.read(off, &b)) break;
    if (std::string bad = check_page(b.data(), h.key_length, h.max_keys); !bad.empty()) {
      checker.problem(where + ": " + bad);
      break;
    }
    off = PageView(b.data(), h.key_length, h.max_keys).child(0);
  }
  return rep;
}

}  // namespace dok
