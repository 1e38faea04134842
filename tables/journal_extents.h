// Byte ranges of a file, as the journal keeps track of them: ByteRanges, the ranges of a file's
// original bytes the journal holds; ExtentMap, the bytes an import's group has written over a
// file and not yet handed to the disk. Offsets are the file's; a range is [begin, end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dok {

// A set of byte ranges [begin, end). Ranges added that overlap or touch become one.
class ByteRanges {
 public:
  void add(uint64_t begin, uint64_t end);
  // The parts of [begin, end) the set does not hold, in order.
  std::vector<std::pair<uint64_t, uint64_t>> missing(uint64_t begin, uint64_t end) const;
  bool covers(uint64_t begin, uint64_t end) const;
  // Calls fn(begin, end) for each range, in order.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (const auto& [b, e] : ranges_) fn(b, e);
  }
  void clear() { ranges_.clear(); }

 private:
  std::map<uint64_t, uint64_t> ranges_;  // begin -> end, neither overlapping nor touching
};

// Bytes written over a file at offsets, held as extents: each a run of bytes at its offset,
// no two overlapping or touching (bytes put next to or over an extent join it), none empty.
// Where puts overlap, the newest bytes win. What the map does not hold is the file's own.
class ExtentMap {
 public:
  using Extents = std::map<uint64_t, std::string>;  // offset -> bytes
  using const_iterator = Extents::const_iterator;
  using const_reverse_iterator = Extents::const_reverse_iterator;

  // Puts bytes [offset, offset + n) over what the map holds. Nothing for n == 0.
  void put(uint64_t offset, const char* bytes, size_t n);
  // Drops every byte at or past `length`: the file is cut there.
  void cut_to(uint64_t length);
  // Lays the bytes the map holds in [offset, offset + n) over buf, which holds the file's
  // bytes from offset on; the other bytes of buf stay as they are.
  void read_over(uint64_t offset, char* buf, size_t n) const;
  void clear();

  // The extents from the lowest offset up, as (offset, bytes); rbegin()/rend() from the highest
  // down (the order a group writes them in).
  const_iterator begin() const { return extents_.begin(); }
  const_iterator end() const { return extents_.end(); }
  const_reverse_iterator rbegin() const { return extents_.rbegin(); }
  const_reverse_iterator rend() const { return extents_.rend(); }
  bool empty() const { return extents_.empty(); }
  // The bytes held, all extents together.
  uint64_t held() const { return held_; }

 private:
  // Joins the extents after `it` that it now overlaps or touches; its bytes win.
  void absorb(Extents::iterator it);

  Extents extents_;
  uint64_t held_ = 0;
};

}  // namespace dok
