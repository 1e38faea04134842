// The tree: walking it in key order, and keeping it balanced as keys come and go.
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "tables/driver_codes.h"
#include "tables/ntx.h"

namespace dok {

using namespace ntx;

void NtxIndex::check_depth(size_t depth) const {
  if (depth > max_depth()) fail(gen::kCorruption, dbfntx::kSubCorrupt);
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

// From the root down to a leaf, taking in each page the first position whose key is not less
// than value (after_equal: greater than value).
void NtxIndex::descend(std::string_view value, bool after_equal, std::vector<Step>* path) {
  path->clear();
  uint32_t off = header_.root;
  for (;;) {
    check_depth(path->size() + 1);
    Page& p = page(off);
    size_t lo = 0;
    size_t hi = count(p);
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      const int c = cmp(key_at(p, mid), value);
      if (c < 0 || (after_equal && c == 0)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path->push_back(Step{off, lo});
    if (is_leaf(p)) break;
    off = child_at(p, lo);
  }
}

void NtxIndex::lower_bound(std::string_view value, std::vector<Step>* path) {
  descend(value, false, path);
  settle(path);
}

std::vector<NtxIndex::Step> NtxIndex::descend_for_insert(std::string_view key) {
  std::vector<Step> path;
  descend(key, true, &path);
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
    fail(gen::kCorruption, dbfntx::kSubCorrupt);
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
  mark_dirty(parent);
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
        if (n == 0) fail(gen::kCorruption, dbfntx::kSubCorrupt);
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
    mark_dirty(at);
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

}  // namespace dok
