/*
 * Keeps byte ranges, and runs of written bytes, in maps ordered by start offset, where no two
 * entries overlap or touch. Both inserts look first at the entry before the new start, then
 * swallow the following ones they reach; lookups step back one entry in the same way. The extents
 * also carry a running byte count, which has to change together with the strings.
 */
#include "tables/journal_extents.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dok {

// --- ByteRanges ---

void ByteRanges::add(uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin()) {
    auto prev = std::prev(it);
    // Touching is enough: with [0, 4) held, adding [4, 8) finds 4 >= 4 and goes on as [0, 8).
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
  // The first byte not yet accounted for. With [0, 2) and [4, 6) held, missing(1, 8) moves it to
  // 2, gives [2, 4), moves it to 6 and ends with [6, 8).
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

// --- ExtentMap ---

void ExtentMap::put(uint64_t offset, const char* bytes, size_t n) {
  // Going on would leave an extent with no bytes.
  if (n == 0) return;
  auto it = extents_.upper_bound(offset);
  if (it != extents_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second.size() >= offset) it = prev;  // reaches or touches offset
  }
  // No extent holds offset: a new one starts there.
  if (it == extents_.end() || it->first > offset)
    it = extents_.emplace_hint(it, offset, std::string());
  std::string& s = it->second;
  const size_t at = static_cast<size_t>(offset - it->first);
  held_ -= s.size();
  if (s.size() < at + n) s.resize(at + n);
  std::memcpy(s.data() + at, bytes, n);
  held_ += s.size();
  absorb(it);
}

void ExtentMap::absorb(Extents::iterator it) {
  std::string& s = it->second;
  uint64_t end = it->first + s.size();
  auto next = std::next(it);
  while (next != extents_.end() && next->first <= end) {
    const uint64_t next_end = next->first + next->second.size();
    held_ -= next->second.size();
    // Only the tail past end is taken, so newer bytes win: "XYZ" put at 2 ends at 5, skips one
    // byte of "efgh" at 4 and becomes "XYZfgh".
    if (next_end > end) {
      held_ -= s.size();
      s.append(next->second, static_cast<size_t>(end - next->first));
      held_ += s.size();
      end = next_end;
    }
    next = extents_.erase(next);
  }
}

void ExtentMap::cut_to(uint64_t length) {
  auto it = extents_.lower_bound(length);
  for (auto e = it; e != extents_.end(); ++e) held_ -= e->second.size();
  extents_.erase(it, extents_.end());
  if (extents_.empty()) return;
  auto last = std::prev(extents_.end());
  // Extents starting at length are already gone, so this one starts below it and keeps at least
  // one byte.
  if (last->first + last->second.size() > length) {
    held_ -= last->second.size();
    last->second.resize(static_cast<size_t>(length - last->first));
    held_ += last->second.size();
  }
}

void ExtentMap::read_over(uint64_t offset, char* buf, size_t n) const {
  const uint64_t end = offset + n;
  auto it = extents_.upper_bound(offset);
  // The extent before offset may reach into the window; if not, b < e fails below and nothing is
  // copied.
  if (it != extents_.begin()) --it;
  for (; it != extents_.end() && it->first < end; ++it) {
    const uint64_t b = std::max(offset, it->first);
    const uint64_t e = std::min(end, it->first + it->second.size());
    if (b < e)
      std::memcpy(buf + (b - offset), it->second.data() + (b - it->first),
                  static_cast<size_t>(e - b));
  }
}

void ExtentMap::clear() {
  extents_.clear();
  held_ = 0;
}

}  // namespace dok
