// The open NTX index (byte layout and page codec in tables/ntx_format.h). Its code is split
// along its seams: the public operations and open (ntx.cpp), the page cache (ntx_page_cache.cpp),
// the tree walk, insertion and removal (ntx_tree.cpp), the bottom-up build (ntx_build.cpp); the
// checker is tables/ntx_check.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/field.h"
#include "tables/key_expr.h"
#include "tables/ntx_check.h"
#include "tables/ntx_format.h"
#include "tables/record_order.h"
#include "tables/table_env.h"

namespace dok {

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
  // With read_only the file is opened shared for reading and takes no changes (for the tools).
  static std::unique_ptr<NtxIndex> open(TableEnv& env, const std::string& name,
                                        const FieldList& fields, std::string_view alias,
                                        bool read_only = false);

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
  size_t value_length() const override { return eval_.value_length(); }
  std::string key_of(std::string_view record) const override;
  uint32_t first() override;
  uint32_t next(uint32_t current_recno, std::string_view current_record) override;
  uint32_t seek(std::string_view key, bool soft, bool* found) override;
  // The fault names the index and says that "doktool reindex" rebuilds it.
  [[nodiscard]] bool confirm_landing(uint32_t recno, std::string_view record) override;
  [[nodiscard]] bool record_written(uint32_t recno, std::string_view old_record,
                                    std::string_view new_record) override;
  void close() override;

  // Direct key maintenance (key of exactly k bytes). remove_key returns false when the entry is
  // not there (after raising the corruption fault). Both return false, writing nothing, once
  // any operation on the index has met a fault: a file that may be half updated or damaged
  // takes no further changes.
  [[nodiscard]] bool insert_key(std::string_view key, uint32_t recno);
  [[nodiscard]] bool remove_key(std::string_view key, uint32_t recno);

  // The checks of check_ntx on this index's own file (which nobody else may open meanwhile).
  NtxCheckReport check(const FieldList& fields, uint32_t record_count, const RecordReader& read);

  // Every entry in key order; false when the walk met a fault.
  [[nodiscard]] bool for_each(const std::function<void(std::string_view key, uint32_t recno)>& fn);

  // Counts the entries of the tree, reading each of its pages once and straight from the file
  // (not through the cache), and the entries naming a record outside 1..record_limit: the quick
  // look of the check before an import. A page outside the file, one that breaks the page
  // rules, a page reached twice or a tree deeper than the file allows is the corruption fault.
  // False after a fault.
  [[nodiscard]] bool count_entries(uint32_t record_limit, uint64_t* entries, uint64_t* outside);

  // The corruption fault of an index that does not fit its table (an entry for a record the
  // table lacks, or with another key): 32/1012 naming the file, with the repair hint that every
  // corruption fault of an index carries ("doktool reindex NAME rebuilds it").
  Fault unfit_fault() const;

 private:
  struct Page {
    uint32_t offset = 0;
    bool dirty = false;
    bool taken = false;  // allocated by this step: written before the pages that refer to it
    uint64_t used = 0;
    std::array<uint8_t, ntx::kPageSize> b{};
  };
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
  bool guarded(Fn&& fn) {
    try {
      fn();
      return true;
    } catch (const Failure& f) {
      recover(f);
      return false;
    }
  }
  void recover(const Failure& f);
  void add_repair_hint(Fault* f) const;
  [[noreturn]] void fail(gen::Code gen_code, int sub_code, int os_code = 0) const;

  // Pages (ntx_page_cache.cpp).
  Page& page(uint32_t offset);
  Page& fresh_page(uint32_t offset);
  uint32_t allocate_page();
  void free_page(uint32_t offset);
  void mark_dirty(Page& p);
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

  // The tree (ntx_tree.cpp). Paths from the root: each step names a page and the child index taken,
  // the last step the entry position. An empty path is the end position.
  void check_depth(size_t depth) const;
  void settle(std::vector<Step>* path);
  void leftmost(uint32_t from, std::vector<Step>* path);
  void descend(std::string_view value, bool after_equal, std::vector<Step>* path);
  void lower_bound(std::string_view value, std::vector<Step>* path);
  std::vector<Step> descend_for_insert(std::string_view key);
  bool advance(std::vector<Step>* path);
  uint32_t cursor_recno();
  void count_step();

  void insert_entry(std::string_view key, uint32_t recno);
  [[nodiscard]] bool remove_entry(std::string_view key, uint32_t recno);
  void rebalance_pair(Page& parent, size_t sep, const Entry* extra, size_t at);
  void fix_underflow(std::vector<Step>& path);
  void balance_right_edge();

  TableEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
  ntx::Header header_;
  KeyEvaluator eval_;
  bool header_dirty_ = false;
  bool broken_ = false;  // a fault met, or opened for reading only: no further writes
  uint64_t file_size_ = 0;
  uint64_t use_clock_ = 0;
  uint64_t page_reads_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  std::vector<uint32_t> dirty_;  // offsets of the pages marked dirty since the last flush

  // The position of the last first/next/seek, valid while generation_ is unchanged.
  std::vector<Step> cursor_;
  uint64_t generation_ = 0;
  uint64_t cursor_generation_ = ~uint64_t{0};
  uint64_t walk_steps_ = 0;
};

}  // namespace dok
