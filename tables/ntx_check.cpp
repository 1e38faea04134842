/*
 * Compares an index file with its table and collects what is wrong as text instead of raising
 * faults. check_ntx() opens the file by name and hands it to check_ntx_file(), which also serves
 * an index that is already open. A bad header or key expression ends the check early, because
 * everything later depends on the key length and the bound expression. After that, one tree walk
 * yields the entries in order and the set of pages reached; the order test, the comparison with
 * the records and the free list pass all work from these.
 */
#include "tables/ntx_check.h"

#include <array>

#include "tables/key_expr.h"
#include "tables/ntx.h"
#include "tables/ntx_format.h"
#include "text/cp858.h"

namespace dok {

using namespace ntx;

namespace {

// Walks the tree of a file in key order, reporting instead of failing.
class Checker {
 public:
  // Keeps references to the file and header and a pointer to the report, so all three must outlive
  // it. A part page at the end gets no flag: 5300 bytes give 5 flags, and bad_offset() rejects
  // 5120 because 5120 + 1024 is past the end.
  Checker(File& file, uint64_t size, const Header& h, NtxCheckReport* rep)
      : file_(file), size_(size), h_(h), rep_(rep), visited_(size / kPageSize, false) {}

  void walk() { visit(h_.root, 1, true); }
  const std::vector<std::pair<std::string, uint32_t>>& entries() const { return entries_; }
  const std::vector<bool>& visited() const { return visited_; }
  size_t leaf_depth() const { return leaf_depth_; }

  // Lists at most 100 problems. The next one adds the closing line, which makes the size 101, so
  // neither branch applies to those after it.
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
  // A short read counts as a failure too, even when the OS reports success, so callers never look
  // at a partly filled page.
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

  // Visits a subtree in key order. A page that cannot be used is reported and its subtree skipped,
  // so the entries below it are absent from entries_ and their records turn up later as missing
  // keys.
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
    // Marked before the children are visited, so a link back to an ancestor is caught. The depth
    // limit below also bounds the recursion, which keeps a page buffer on the stack at each level.
    visited_[off / kPageSize] = true;
    if (depth > kMaxDepth) {
      problem(where + ": tree deeper than " + std::to_string(kMaxDepth) + " levels");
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
    // Pages other than the root need at least half of max_keys, rounded down: 20 for a maximum of
    // 41. A root leaf may be empty, and an inner root needs one key. Too few keys are reported,
    // but the walk goes on.
    const size_t low = root ? (leaf ? 0 : 1) : h_.max_keys / 2u;
    if (n < low) {
      problem(where + ": " + std::to_string(n) + " keys, fewer than " + std::to_string(low));
    }
    if (leaf) {
      // The first leaf reached sets the depth the others are measured against; 0 means that no
      // leaf has been met yet.
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (depth != leaf_depth_) {
        problem(where + ": leaf at depth " + std::to_string(depth) + ", others at " +
                std::to_string(leaf_depth_));
      }
    }
    // Child i holds the keys that come before entry i, so visiting it first gives key order. The
    // extra round at i = n visits the rightmost child and adds no entry.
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
  (void)parse_key_expr(h.expression, &expr);  // one that does not parse binds to nothing, below
  if (KeyEvaluator::bind(expr, fields, "", &eval) != KeyBind::kOk) {
    rep.problems.push_back("header: key expression \"" + cp858::to_utf8(h.expression) +
                           "\" does not fit the table's fields");
    return rep;
  }

  Checker checker(*file, size, h, &rep);
  // An odd file size is reported but does not stop the check; the whole pages are still walked.
  if (size % kPageSize != 0) {
    checker.problem("file size " + std::to_string(size) + " not a multiple of 1024");
  }
  checker.walk();
  rep.depth = checker.leaf_depth();
  const auto& entries = checker.entries();
  rep.keys = entries.size();
  // Only neighbours are compared, which is enough to prove the whole sequence. Equal keys give 0
  // and pass in either direction.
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
  // Indexed by record number from 1, so slot 0 stays unused. A record that cannot be read keeps an
  // empty key here.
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
    // The range test comes first because recno indexes both arrays below. Keys are then compared
    // byte for byte, not by collation, so two keys that merely sort alike still differ.
    if (recno < 1 || recno > record_count) {
      checker.problem("entry " + shown(key) + " names record " + std::to_string(recno) +
                      ", not in the table");
    } else if (key != record_keys[recno]) {
      checker.problem("record " + std::to_string(recno) + ": entry " + shown(key) +
                      " differs from its key " + shown(record_keys[recno]));
    } else if (seen[recno] < 255) {
      // Counting stops at 255, since one more would wrap the byte to 0 and make a record entered
      // many times look missing.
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
  // Follows the list until a link of 0. Any problem ends the pass, as the next link can then not
  // be relied on.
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
    // Each round marks a new page or stops, so the loop ends even on a circular list.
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
    // A free page keeps the link to the next one in its first child slot. With the head at 3072, a
    // link there to 5120 and 0 in that page, the list has two pages.
    off = PageView(b.data(), h.key_length, h.max_keys).child(0);
  }
  return rep;
}

}  // namespace dok
