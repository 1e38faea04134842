/*
 * Translates between the bytes of index pages and values in memory, and tests those bytes before
 * other code relies on them. The header half fills a whole page from a Header, or decodes one into
 * a local copy that reaches the caller once its rules hold. The key page half finds entries
 * through an offset table at the front of the page, so an entry's position and its place in the
 * page are independent. check_page has to accept a page before PageView reads it, because the view
 * follows stored offsets without testing them. Nothing here does file I/O; refusals come back as
 * text.
 */
#include "tables/ntx_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/little_endian.h"
#include "tables/key_expr.h"
#include "text/cp858.h"

namespace dok::ntx {
namespace {

// A 0x00-terminated text field of at most width bytes.
std::string get_text(const uint8_t* p, size_t width) {
  // A text that fills the whole field has no terminator, so width also ends the scan.
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
void put_text(uint8_t* p, size_t width, const std::string& s) {
  std::memset(p, 0, width);
  std::memcpy(p, s.data(), std::min(width, s.size()));
}

}  // namespace

// Each of the m + 1 positions costs 2 table bytes plus k + 8 entry bytes, and the count takes 2 of
// the 1024. For k = 12, 1022 / 22 gives 46 positions, so 45 keys, lowered to the even 44.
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
  // Other bits may accompany 0x0006 but not 0x0003: 0x0026 passes, 0x0023 is refused.
  if ((h.flags & kFlagsRejected) != 0 ||
      ((h.flags & kFlagsPlain) != kFlagsPlain && h.flags != kFlagsConditional)) {
    std::snprintf(buf, sizeof buf, "flags 0x%04X not accepted", h.flags);
    return buf;
  }
  KeyExpr expr;
  // The first-byte test also refuses an empty expression, whose first byte is the 0x00 terminator.
  if (page[kOffExpression] < 0x20 || !parse_key_expr(h.expression, &expr)) {
    return "key expression \"" + cp858::to_utf8(h.expression) + "\" not valid";
  }
  if (h.key_length < 1 || h.key_length > kMaxKeyLength) {
    std::snprintf(buf, sizeof buf, "key length %u outside 1..256", h.key_length);
    return buf;
  }
  // The file's own m is kept if it fits, even where max_keys_per_page would choose another. With k
  // = 6, m = 62 needs 63 * 16 = 1008 bytes and passes; m = 63 needs 1024, over the 1022 available.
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
// The view points into the page's own bytes, so it must not outlive them or be held across a
// change to the page.
std::string_view PageView::key(size_t pos) const {
  return std::string_view(reinterpret_cast<const char*>(p_ + slot(pos) + 8), k_);
}

// Free pages pass too: with n = 0 only the child at position 0 is examined, and it may be 0 or a
// page offset.
std::string check_page(const uint8_t* page, size_t key_length, size_t max_keys) {
  char buf[96];
  size_t n = get_le16(page);
  if (n > max_keys) {
    std::snprintf(buf, sizeof buf, "%zu keys, more than %zu", n, max_keys);
    return buf;
  }
  const size_t base = first_slot(max_keys);
  const size_t entry = key_length + 8;
  std::array<bool, kPageSize> used{};
  // Positions past n are tested as well, since an insertion writes into the slot that position n +
  // 1 names.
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
    // The casts keep bytes from 0x80 up from becoming negative indexes where char is signed.
    int d = int{r[static_cast<uint8_t>(a[i])]} - int{r[static_cast<uint8_t>(b[i])]};
    if (d != 0) return d;
  }
  return 0;
}

const std::array<uint8_t, 256>& rank_table() {
  static const std::array<uint8_t, 256> ranks = [] {
    std::array<uint8_t, 256> r{};
    for (int b = 0; b < 256; ++b) r[b] = cp858::rank(static_cast<unsigned char>(b));
    return r;
  }();
  return ranks;
}

size_t first_slot(size_t max_keys) {
  return 2 + 2 * (max_keys + 1);
}

// The zeroed count and children make a fresh page read as an empty leaf. With k = 6 and m = 62,
// positions 0, 1 and 2 name offsets 128, 142 and 156.
void init_page(uint8_t* p, size_t key_length, size_t max_keys) {
  std::memset(p, 0, kPageSize);
  const size_t base = first_slot(max_keys);
  for (size_t i = 0; i <= max_keys; ++i) {
    put_le16(p + 2 + 2 * i, static_cast<uint16_t>(base + i * (key_length + 8)));
  }
}

// Leaves the key count and offset table alone; the caller updates those. A key longer than k is
// cut.
void put_entry(uint8_t* slot, std::string_view key, uint32_t recno, uint32_t child, size_t k) {
  put_le32(slot, child);
  put_le32(slot + 4, recno);
  std::memset(slot + 8, ' ', k);
  std::memcpy(slot + 8, key.data(), std::min(k, key.size()));
}

}  // namespace dok::ntx
