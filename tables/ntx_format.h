// NTX index files: a B-tree of fixed 1024-byte pages over one key expression of a table. This
// header holds the byte layout and the page codec; tables/ntx.h the open index.
//
// The file is a sequence of 1024-byte pages; page 0 is the header, every other page a key page or
// a free page. Pages refer to each other by byte offset (a multiple of 1024; 0 means none). All
// integers are little-endian and unsigned.
//
// Header page:
//
//   offset width  field                          as we write it
//   ------ -----  -----------------------------  -------------------------------------------
//        0     2  flags                          0x0006
//        2     2  version                        +1 (mod 65536) every time the header is written
//        4     4  root page offset
//        8     4  first free page, 0 if none     0 after a build
//       12     2  entry size = k + 8             (not used when reading)
//       14     2  key length k                   1..256
//       16     2  key decimals                   0
//       18     2  maximum keys per page m        max_keys_per_page(k)
//       20     2  half page = m / 2              (not used when reading)
//       22   256  key expression, 0x00-filled    "UPPER(DOK->LKZ+DOK->DOK)"
//      278     1  unique flag                    0
//      279     1  reserved                       0
//      280     1  descending flag                0
//      281     1  reserved                       0
//      282   256  condition text, 0x00-filled    all 0x00
//      538    12  order name, 0x00-filled        all 0x00
//      550     1  custom flag                    0
//      551   473  reserved                       0
//
// Maintenance rewrites only the first 12 bytes (flags, version, root, free list).
//
// Flag bits: 0x0001 condition present, 0x0002|0x0004 the plain index, 0x0008 partial,
// 0x0020 not maintained, 0x0100 equal keys by record number, 0x0200 offsets in KiB units,
// 0x0400 repeated key+record allowed, 0x8000 several orders. A header is accepted only when bits
// 0x0800..0x4000 are clear, the flags contain 0x0006 or equal 0x0003, the expression starts with a
// byte >= 0x20 and parses, and k and m give a page that fits in 1024 bytes.
//
// Key page (m = maximum keys, k = key length, E = k + 8):
//
//   offset              width          field
//   ------------------  -------------  ---------------------------------------------------
//   0                   2              number of keys n (0..m)
//   2                   2 * (m + 1)    offset table: position i names the slot of entry i
//   2 + 2 * (m + 1)     (m + 1) * E    entry slots
//
//   entry: child page offset (4), record number (4), key (k bytes)
//
//   positions 0..n-1   the page's keys in ascending order
//   position n         only its child counts: the rightmost child (keys after the last key)
//   positions n+1..m   free slots
//
// A fresh page names slot i at position i (offset 2 + 2(m+1) + i*E). Entries never move inside a
// page: an insertion takes the free slot at position n+1 and shifts the offset table. Leaves have
// every child 0; in an inner page the child of entry i holds the keys between entry i-1 and entry
// i. Every entry, inner ones too, is a key with its record number. All leaves lie at one depth.
//
// Free page: n = 0, the child of the entry at position 0 is the next free page (0 ends the list).
//
// Keys compare by the collation ranks of code page 858, byte for byte; a shorter search value
// matches every key it is a prefix of. Equal keys stand in the order they entered the index: a
// build enters them in record order, an insertion goes after all equal keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dok::ntx {

constexpr size_t kPageSize = 1024;
constexpr size_t kMaxKeyLength = 256;
constexpr size_t kTextSize = 256;  // expression and condition text fields

constexpr size_t kOffFlags = 0;
constexpr size_t kOffVersion = 2;
constexpr size_t kOffRoot = 4;
constexpr size_t kOffFreeList = 8;
constexpr size_t kOffEntrySize = 12;
constexpr size_t kOffKeyLength = 14;
constexpr size_t kOffDecimals = 16;
constexpr size_t kOffMaxKeys = 18;
constexpr size_t kOffHalfPage = 20;
constexpr size_t kOffExpression = 22;
constexpr size_t kOffUnique = 278;
constexpr size_t kOffDescending = 280;
constexpr size_t kOffCondition = 282;
constexpr size_t kOffOrderName = 538;
constexpr size_t kOrderNameSize = 12;
constexpr size_t kOffCustom = 550;
constexpr size_t kLiveHeaderBytes = 12;  // what maintenance rewrites

constexpr uint16_t kFlagsPlain = 0x0006;
constexpr uint16_t kFlagsConditional = 0x0003;
constexpr uint16_t kFlagsRejected = 0x7800;  // bits 0x0800..0x4000
// Set when the index's owner keeps it up to date itself: record writes leave it alone.
constexpr uint16_t kFlagNotMaintained = 0x0020;

// Deeper trees are damage (a sound one of 2^32 bytes of pages is far shallower).
constexpr size_t kMaxDepth = 64;

// m for key length k: (1022 div (k + 10)) - 1, less one more when odd and above 2.
uint16_t max_keys_per_page(size_t key_length);

struct Header {
  uint16_t flags = kFlagsPlain;
  uint16_t version = 0;
  uint32_t root = 0, free_list = 0;  // page offsets; free_list 0: no free page
  uint16_t key_length = 0, decimals = 0, max_keys = 0;
  std::string expression, condition, order_name;
  bool unique = false, descending = false, custom = false;
};

// The whole header page (entry size and half page derived from k and m).
void encode_header(const Header& h, uint8_t* page);
// Decodes and checks a header page: "" when it is acceptable, else the rule it breaks.
std::string decode_header(const uint8_t* page, Header* out);

// Read access to a key page held in memory; the caller has validated it (check_page).
class PageView {
 public:
  PageView(const uint8_t* bytes, size_t key_length, size_t /*max_keys*/)
      : p_(bytes), k_(key_length) {}
  size_t count() const;
  uint16_t slot(size_t pos) const;  // offset of the entry at offset-table position pos
  uint32_t child(size_t pos) const;
  uint32_t recno(size_t pos) const;
  std::string_view key(size_t pos) const;
  bool leaf() const { return child(0) == 0; }

 private:
  const uint8_t* p_;
  size_t k_;
};

// Structural check of a key page: n <= m, every offset-table position names a distinct slot
// inside the page, children all zero or all nonzero. "" when sound, else what is wrong.
std::string check_page(const uint8_t* page, size_t key_length, size_t max_keys);

// Compares two keys of length n by collation rank: <0, 0, >0.
int compare_keys(const char* a, const char* b, size_t n);
// The collation rank of every byte (code page 858), as compare_keys uses them.
const std::array<uint8_t, 256>& rank_table();

// Writing key pages. The offset of the first entry slot for m keys: 2 + 2(m + 1).
size_t first_slot(size_t max_keys);
// A fresh page at p: no keys, position i naming slot i.
void init_page(uint8_t* p, size_t key_length, size_t max_keys);
// One entry into the slot at slot: child, record number, key blank-filled to k bytes.
void put_entry(uint8_t* slot, std::string_view key, uint32_t recno, uint32_t child, size_t k);

}  // namespace dok::ntx
