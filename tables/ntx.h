// NTX index files: a B-tree of fixed 1024-byte pages over one key expression of a table.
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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/table_env.h"
#include "tables/field.h"
#include "tables/key_expr.h"
#include "tables/record_order.h"

namespace dok {

namespace ntx {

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

// Subcodes of the faults the index raises (subsystem "DBFNTX").
constexpr int kSubOpen = 1003;
constexpr int kSubCreate = 1006;
constexpr int kSubRead = 1010;
constexpr int kSubWrite = 1011;
constexpr int kSubCorrupt = 1012;
constexpr int kSubKeyValue = 1026;
constexpr int kSubNoIndex = 1201;

// m for key length k: (1022 div (k + 10)) - 1, less one more when odd and above 2.
uint16_t max_keys_per_page(size_t key_length);

struct Header {
  uint16_t flags = kFlagsPlain;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t free_list = 0;
  uint16_t key_length = 0;
  uint16_t decimals = 0;
  uint16_t max_keys = 0;
  std::string expression;
  bool unique = false;
  bool descending = false;
  bool custom = false;
  std::string condition;
  std::string order_name;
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

}  // namespace ntx

// Outcome of a full check of an index against its table's records.
struct NtxCheckReport {
  std::vector<std::string> problems;  // one line each; empty when the index is sound
  uint64_t keys = 0;
  size_t depth = 0;
  size_t pages = 0;  // key pages in the tree
};

// Reads record recno (1-based) of the table into *image; false when it cannot (the table has
// raised its fault already).
using RecordReader = std::function<bool(uint32_t recno, std::string* image)>;
// Hears how far an index build has come: done of total records' worth of work.
using BuildProgress = std::function<void(uint64_t done, uint64_t total)>;

// An open index file; the order of a work area's table, or used on its own by the tools.
//
// Faults go to env.faults with subsystem "DBFNTX": open 21/1003 and create 20/1006 offer retry;
// a short page read 23/1010, a failed write 24/1011, anything that breaks the page rules 32/1012.
// After a fault that the handler answers with Default, the operation returns its neutral result
// (0, the end position, or nothing done).
//
// Pages are read through a small cache (the upper levels stay in it). Each maintenance step
// writes the pages it took first (so no page on disk names one past the end of the file), then
// the other pages it changed, whole, and then, when it took or freed a page or moved the root,
// the header's first 12 bytes with the version counter one up. A step that stops half way
// (a fault, a killed process) can leave the tree out of step with the table; the table's header
// then still announces the records before it (tables/dbf.h), which is how the next run knows to
// build the index afresh. Insertion puts a key after all
// equal keys: into its leaf when there is room, else the leaf is balanced with its neighbour
// under the same parent (the right one when there is one) when both hold at most 2m - 2 keys,
// else it splits, the middle key going up (a split root gives a new root).
class NtxIndex : public RecordOrder {
 public:
  ~NtxIndex() override;

  // Opens an existing index for a table with these fields, open under alias (upper case; empty
  // accepts any alias in the expression). A name without extension gets ".ntx". nullptr when
  // the open failed and the handler did not retry. A file that is not whole pages, a header
  // cut short or failing the rules, a root or free list past the end of the file or a root page
  // that breaks the page rules is the corruption fault: we never write into such a file.
  static std::unique_ptr<NtxIndex> open(TableEnv& env, const std::string& name,
                                        const FieldList& fields, std::string_view alias);

  // Builds the index over records 1..record_count, replacing any file of that name, and leaves
  // it open. Keys are sorted stably (equal keys in record order), the tree is written bottom-up
  // page by page and its right edge balanced; the header comes last (version 1). The build goes
  // into "NAME.ntx.tmp", which is synced and then renamed over the index file, so the file of
  // that name is at every moment the old one or the whole new one; a failed build erases the
  // ".tmp" file. nullptr on failure (a
  // zero-length key 34/1026, an expression we cannot evaluate 33/1026, a create fault not
  // retried, a record the reader cannot supply, a write fault). progress (optional) hears the
  // reading, sorting and writing as one count of record_count.
  static std::unique_ptr<NtxIndex> create(TableEnv& env, const std::string& name,
                                          std::string_view expression, const FieldList& fields,
                                          std::string_view alias, uint32_t record_count,
                                          const RecordReader& read,
                                          const BuildProgress& progress = {});

  // The file name with extension, as faults report it.
  static std::string file_name(const std::string& name);

  const ntx::Header& header() const { return header_; }
  // Pages read from the file so far (cache misses); for the benchmarks.
  uint64_t page_reads() const { return page_reads_; }
  const std::string& name() const { return name_; }

  // RecordOrder
  std::string key_expression() const override { return header_.expression; }
  size_t key_length() const override { return header_.key_length; }
  std::string key_of(std::string_view record) const override;
  uint32_t first() override;
  uint32_t next(uint32_t current_recno, std::string_view current_record) override;
  uint32_t seek(std::string_view key, bool soft, bool* found) override;
  // The fault names the index and says that "doktool reindex" rebuilds it.
  bool confirm_landing(uint32_t recno, std::string_view record) override;
  bool record_written(uint32_t recno, std::string_view old_record,
                      std::string_view new_record) override;
  void close() override;

  // Direct key maintenance (key of exactly k bytes). remove_key returns false when the entry is
  // not there (after raising the corruption fault). Both return false, writing nothing, once
  // any operation on the index has met a fault: a file that may be half updated or damaged
  // takes no further changes.
  bool insert_key(std::string_view key, uint32_t recno);
  bool remove_key(std::string_view key, uint32_t recno);

  // The checks of check_ntx on this index's own file (which nobody else may open meanwhile).
  NtxCheckReport check(const FieldList& fields, uint32_t record_count, const RecordReader& read);

  // Every entry in key order; false when the walk met a fault.
  bool for_each(const std::function<void(std::string_view key, uint32_t recno)>& fn);

 private:
  struct Page;
  struct Step {
    uint32_t page;
    size_t pos;  // child index descended through, or the entry position on the last step
  };
  struct Entry {
    std::string key;
    uint32_t recno = 0;
    uint32_t child = 0;
  };
  struct Failure {
    Fault fault;
  };

  NtxIndex(TableEnv& env, std::string name, std::unique_ptr<File> file);

  // Public operations catch Failure here: the fault goes to the handler, the caller gets false.
  template <typename Fn>
  bool guarded(Fn&& fn);
  [[noreturn]] void fail(int gen_code, int sub_code, int os_code = 0) const;

  // Pages.
  Page& page(uint32_t offset);
  Page& fresh_page(uint32_t offset);
  uint32_t allocate_page();
  void free_page(uint32_t offset);
  void flush();
  void trim_cache();
  size_t max_depth() const;

  // Page contents: single entries, all of them (for restructuring) and back.
  size_t count(const Page& p) const;
  bool is_leaf(const Page& p) const;
  std::string_view key_at(const Page& p, size_t pos) const;
  uint32_t recno_at(const Page& p, size_t pos) const;
  uint32_t child_at(const Page& p, size_t pos) const;  // pos 0..n, n the rightmost child
  void set_child_at(Page& p, size_t pos, uint32_t child);
  std::vector<Entry> entries(const Page& p, uint32_t* rightmost) const;
  std::vector<Entry> pair_entries(const Page& parent, size_t sep, const Page& left,
                                  const Page& right, uint32_t* right_rightmost) const;
  void store(Page& p, const std::vector<Entry>& es, uint32_t rightmost);
  void insert_in_place(Page& p, size_t pos, const Entry& e);
  void remove_in_place(Page& p, size_t pos);

  // Compares over the shorter length (a short search value matches as a prefix).
  int cmp(std::string_view a, std::string_view b) const;

  // Paths from the root: each step names a page and the child index taken, the last step the
  // entry position. An empty path is the end position.
  void check_depth(size_t depth) const;
  void settle(std::vector<Step>* path);
  void leftmost(uint32_t from, std::vector<Step>* path);
  void lower_bound(std::string_view value, std::vector<Step>* path);
  std::vector<Step> descend_for_insert(std::string_view key);
  bool advance(std::vector<Step>* path);
  uint32_t cursor_recno();
  void count_step();

  void insert_entry(std::string_view key, uint32_t recno);
  bool remove_entry(std::string_view key, uint32_t recno);
  void rebalance_pair(Page& parent, size_t sep, const Entry* extra, size_t at);
  void fix_underflow(std::vector<Step>& path);
  void balance_right_edge();

  TableEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
  ntx::Header header_;
  KeyEvaluator eval_;
  bool header_dirty_ = false;
  bool broken_ = false;  // a fault met: no further writes
  uint64_t file_size_ = 0;
  uint64_t use_clock_ = 0;
  uint64_t page_reads_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;

  // The position of the last first/next/seek, valid while generation_ is unchanged.
  std::vector<Step> cursor_;
  uint64_t generation_ = 0;
  uint64_t cursor_generation_ = ~uint64_t{0};
  uint64_t walk_steps_ = 0;
};

// Verifies the index file against the table's records (the key each record carries now):
// header rules; every page's structure and key count (root 0..m, an inner root at least 1,
// other pages m/2..m); leaves at one depth; keys in collation order across the tree; each
// record's key present exactly once with its record number; no page reached twice; the free
// list free of cycles and of tree pages. Reads through fs only; raises no faults.
NtxCheckReport check_ntx(FileSystem& fs, const std::string& name, const FieldList& fields,
                         uint32_t record_count, const RecordReader& read);
// The same on a file already open; fname names it in the report.
NtxCheckReport check_ntx_file(File& file, const std::string& fname, const FieldList& fields,
                              uint32_t record_count, const RecordReader& read);

}  // namespace dok
