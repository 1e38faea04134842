// The index's pages in memory: read on first use and checked, written back after each step in
// an order that keeps the file sound, and what the tree code reads and changes in them.
#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "tables/driver_codes.h"
#include "tables/ntx.h"

namespace dok {

using namespace ntx;

namespace {

// Pages kept between operations (32 MiB): an index of a million keys (about 20,000 pages) stays
// whole, a larger one keeps its upper levels and most of its leaves. A step writes only the pages it
// marked, so the size of the cache costs nothing per step.
constexpr size_t kCacheLimit = 32768;

}  // namespace

size_t NtxIndex::max_depth() const {
  uint64_t pages = file_size_ / kPageSize;
  return static_cast<size_t>(std::clamp<uint64_t>(pages > 0 ? pages - 1 : 0, 1, kMaxDepth));
}

NtxIndex::Page& NtxIndex::page(uint32_t offset) {
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    it->second->used = ++use_clock_;
    return *it->second;
  }
  if (offset < kPageSize || offset % kPageSize != 0 || offset + uint64_t{kPageSize} > file_size_) {
    fail(gen::kCorruption, dbfntx::kSubCorrupt);
  }
  auto p = std::make_unique<Page>();
  p->offset = offset;
  ++page_reads_;
  size_t got = 0;
  int rc = file_->read_at(offset, p->b.data(), kPageSize, &got);
  if (rc != os::kOk || got != kPageSize) fail(gen::kRead, dbfntx::kSubRead, rc);
  if (!check_page(p->b.data(), header_.key_length, header_.max_keys).empty()) {
    fail(gen::kCorruption, dbfntx::kSubCorrupt);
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
  init_page(p.b.data(), header_.key_length, header_.max_keys);
  mark_dirty(p);
  p.used = ++use_clock_;
  return p;
}

uint32_t NtxIndex::allocate_page() {
  uint32_t offset = header_.free_list;
  if (offset != 0) {
    Page& p = page(offset);
    if (count(p) != 0) fail(gen::kCorruption, dbfntx::kSubCorrupt);
    header_.free_list = child_at(p, 0);
  } else {
    if (file_size_ + kPageSize > UINT32_MAX) fail(gen::kLimit, dbfntx::kSubWrite);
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
void NtxIndex::mark_dirty(Page& p) {
  if (!p.dirty) dirty_.push_back(p.offset);
  p.dirty = true;
}

void NtxIndex::flush() {
  // The pages marked since the last flush, not the whole cache: an insert costs the same
  // whatever the cache holds.
  std::vector<Page*> dirty;
  for (uint32_t offset : dirty_) {
    auto it = cache_.find(offset);
    if (it != cache_.end() && it->second->dirty) dirty.push_back(it->second.get());
  }
  dirty_.clear();
  std::sort(dirty.begin(), dirty.end(), [](Page* a, Page* b) {
    return a->taken != b->taken ? a->taken : a->offset < b->offset;
  });
  for (Page* p : dirty) {
    int rc = file_->write_at(p->offset, p->b.data(), kPageSize);
    if (rc != os::kOk) fail(gen::kWrite, dbfntx::kSubWrite, rc);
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
    if (rc != os::kOk) fail(gen::kWrite, dbfntx::kSubWrite, rc);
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
  mark_dirty(p);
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
  init_page(p.b.data(), k, m);
  put_le16(p.b.data(), static_cast<uint32_t>(es.size()));
  const size_t base = first_slot(m);
  for (size_t i = 0; i < es.size(); ++i) {
    put_entry(p.b.data() + base + i * (k + 8), es[i].key, es[i].recno, es[i].child, k);
  }
  put_le32(p.b.data() + base + es.size() * (k + 8), rightmost);
  mark_dirty(p);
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
  mark_dirty(p);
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
  mark_dirty(p);
}

int NtxIndex::cmp(std::string_view a, std::string_view b) const {
  int r = compare_keys(a.data(), b.data(), std::min(a.size(), b.size()));
  return header_.descending ? -r : r;
}

}  // namespace dok
