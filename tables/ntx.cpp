/*
 * Opens an index file and runs lookups, ordered walks and key changes on it. Page and tree work
 * runs inside guarded(), so a Failure thrown anywhere below ends in recover(), which drops the
 * state in memory, sets broken_ and raises the fault. first(), next() and seek() share cursor_, a
 * path from the root that holds only while cursor_generation_ equals generation_. Key changes edit
 * pages in memory and end with flush(); once broken_ is set they are refused.
 */
#include "tables/ntx.h"

#include <array>
#include <utility>
#include <vector>

#include "fs/names.h"
#include "tables/driver_codes.h"
#include "tables/open_retry.h"

namespace dok {

using namespace ntx;

std::string NtxIndex::file_name(const std::string& name) {
  return names::with_default_extension(name, ".ntx");
}

NtxIndex::NtxIndex(TableEnv& env, std::string name, std::unique_ptr<File> file)
    : env_(env), name_(std::move(name)), file_(std::move(file)) {}

NtxIndex::~NtxIndex() {
  if (file_) (void)file_->close();  // the handle goes; what was flushed is on the disk
}

// Throws, so control never comes back to the caller. Call it only from code running under
// guarded(), or the Failure escapes to callers that expect a plain false or 0.
void NtxIndex::fail(gen::Code gen_code, int sub_code, int os_code) const {
  throw Failure{
      make_fault(dbfntx::kSubsystem, gen_code, sub_code, name_, {}, os_code, false, false)};
}

void NtxIndex::add_repair_hint(Fault* f) const {
  // Faults reach here fresh from make_fault (fail() and unfit_fault()): the hint is added once.
  if (f->gen_code != gen::kCorruption) return;
  // No ";" inside: the error box breaks its lines there.
  f->description += " (the index does not fit its table: doktool reindex " +
                    std::string(names::stem(name_)) + " rebuilds it)";
}

Fault NtxIndex::unfit_fault() const {
  Fault f = make_fault(dbfntx::kSubsystem, gen::kCorruption, dbfntx::kSubCorrupt, name_);
  add_repair_hint(&f);
  return f;
}

// Runs in the catch of guarded(). Pages changed but not yet flushed are dropped with the cache,
// and the cursor is invalidated so that next() searches again by key. The handler is called last,
// when the state in memory has already been reset.
void NtxIndex::recover(const Failure& failure) {
  // What is in memory may be half done: forget it and read the file afresh next time. The
  // file may be half done too, or was found damaged: it takes no further changes.
  broken_ = true;
  cache_.clear();
  dirty_.clear();
  cursor_.clear();
  cursor_generation_ = ~uint64_t{0};
  header_dirty_ = false;
  ++generation_;
  Fault f = failure.fault;
  add_repair_hint(&f);
  env_.faults.raise(f);
}

std::unique_ptr<NtxIndex> NtxIndex::open(TableEnv& env, const std::string& name,
                                         const FieldList& fields, std::string_view alias,
                                         bool read_only) {
  const std::string fname = file_name(name);
  std::unique_ptr<File> f =
      open_with_retry(env.fs, env.faults, fname,
                      read_only ? OpenMode::kSharedReadOnly : OpenMode::kExclusiveReadWrite,
                      {dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenIndex, fname});
  if (!f) return nullptr;
  std::unique_ptr<NtxIndex> idx(new NtxIndex(env, fname, std::move(f)));
  idx->broken_ = read_only;
  bool ok = idx->guarded([&] {
    int rc = idx->file_->size(&idx->file_size_);
    if (rc != os::kOk) idx->fail(gen::kRead, dbfntx::kSubRead, rc);
    std::array<uint8_t, kPageSize> head{};
    size_t got = 0;
    rc = idx->file_->read_at(0, head.data(), kPageSize, &got);
    if (rc != os::kOk) idx->fail(gen::kRead, dbfntx::kSubRead, rc);
    // The tests below run left to right and stop at the first failure: header_ has to be decoded
    // before its expression, root and free list can be used. The sums are done in 64 bits because
    // an offset near 4 GB would wrap in 32. In a file of 5120 bytes a root at 4096 just fits (4096
    // + 1024 = 5120), one at 5120 does not. An empty free list (0) passes.
    KeyExpr expr;
    // A file cut short or grown by a part page was not written by the page rules: pages written
    // at its end would not lie on page boundaries.
    if (got != kPageSize || idx->file_size_ % kPageSize != 0 ||
        !decode_header(head.data(), &idx->header_).empty() ||
        !parse_key_expr(idx->header_.expression, &expr) ||
        KeyEvaluator::bind(expr, fields, alias, &idx->eval_) != KeyBind::kOk ||
        idx->header_.root + uint64_t{kPageSize} > idx->file_size_ ||
        idx->header_.free_list + uint64_t{kPageSize} > idx->file_size_) {
      idx->fail(gen::kCorruption, dbfntx::kSubCorrupt);
    }
    idx->page(idx->header_.root);  // the root must be a sound page
  });
  if (!ok) return nullptr;
  return idx;
}

std::string NtxIndex::key_of(std::string_view record) const {
  return eval_.key(record, header_.key_length);
}

uint32_t NtxIndex::first() {
  uint32_t r = 0;
  trim_cache();
  guarded([&] {
    // The step count covers one walk: it restarts here, in seek() and when next() has to search
    // again, and count_step() adds to it on each move.
    walk_steps_ = 0;
    cursor_.clear();
    leftmost(header_.root, &cursor_);
    cursor_generation_ = generation_;
    r = cursor_recno();
  });
  return r;
}

// While the cursor still stands on current_recno this is a single advance. Otherwise the place is
// found again by key, then by record number among equal keys. With entries A/1, B/2, B/5, C/3 and
// record 5 current, the search lands on B/2, steps to B/5, leaves the loop and advances to C/3. If
// B/5 is gone, the loop itself meets C/3 and returns it without a further advance, which would
// skip an entry. 0 means the end or a fault.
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

// A value longer than the key is cut; a shorter one is deliberately not padded, so it matches as a
// prefix: "AB" finds "ABEL". Without an exact hit, a soft seek stays on the entry where the search
// landed and returns its record, while a hard one clears the cursor and returns 0.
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

// Compares the entry under the cursor with the record the caller actually landed on; an empty
// record counts as a mismatch. With no valid cursor there is nothing to compare and the answer is
// true. If the page cannot be read, guarded() has already raised that fault and same stays true,
// so no second one follows.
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
  env_.faults.raise(unfit_fault());
  return false;
}

bool NtxIndex::insert_key(std::string_view key, uint32_t recno) {
  if (broken_) return false;
  trim_cache();
  return guarded([&] {
    std::string k(key.substr(0, header_.key_length));
    // Stored keys have the full length. Unpadded, "AB" would compare equal to every key beginning
    // with it; with a key length of 4 it becomes "AB" and two spaces.
    k.resize(header_.key_length, ' ');
    if (header_.unique) {
      std::vector<Step> path;
      lower_bound(k, &path);
      // A key already present in a unique index is not a fault: nothing is written and the caller
      // still gets true.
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
    // A missing entry means that index and table disagree. fail() throws, so the flush below is
    // not reached and removed stays false.
    if (!remove_entry(k, recno)) fail(gen::kCorruption, dbfntx::kSubCorrupt);
    flush();
    removed = true;
  });
  return removed;
}

bool NtxIndex::record_written(uint32_t recno, std::string_view old_record,
                              std::string_view new_record) {
  if (header_.custom || (header_.flags & kFlagNotMaintained) != 0)
    return true;  // maintained by its owner
  const std::string new_key = key_of(new_record);
  if (old_record.empty()) return insert_key(new_key, recno);
  const std::string old_key = key_of(old_record);
  // This test stands before the one on broken_, so a write that leaves the key alone succeeds even
  // on an index that takes no changes.
  if (old_key == new_key) return true;
  if (broken_) return false;
  trim_cache();
  // Removal and insertion share one guarded step and one flush, so a failed removal keeps the new
  // key from being inserted.
  return guarded([&] {
    if (!remove_entry(old_key, recno)) fail(gen::kCorruption, dbfntx::kSubCorrupt);
    insert_entry(new_key, recno);
    flush();
  });
}

// Walks on a path of its own and leaves cursor_ alone. The callback gets the key as a view, so it
// must copy a key it wants to keep. guarded() catches only Failure; other exceptions from the
// callback pass through.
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

bool NtxIndex::count_entries(uint32_t record_limit, uint64_t* entries, uint64_t* outside) {
  *entries = 0;
  *outside = 0;
  return guarded([&] {
    // One flag per page, indexed by offset / 1024: the page at 3072 has flag 3. As a page reached
    // a second time is a fault, the loop ends even when child links form a cycle.
    std::vector<bool> reached(static_cast<size_t>(file_size_ / kPageSize), false);
    std::array<uint8_t, kPageSize> b{};
    // Depth first, with the pages still to visit and their depths on a stack of our own.
    std::vector<std::pair<uint32_t, size_t>> todo{{header_.root, 1}};
    while (!todo.empty()) {
      const auto [offset, depth] = todo.back();
      todo.pop_back();
      // The range tests must come before reached[] is indexed, since the offset may come straight
      // from a damaged page.
      if (offset < kPageSize || offset % kPageSize != 0 ||
          offset + uint64_t{kPageSize} > file_size_ || reached[offset / kPageSize] ||
          depth > max_depth()) {
        fail(gen::kCorruption, dbfntx::kSubCorrupt);
      }
      reached[offset / kPageSize] = true;
      size_t got = 0;
      const int rc = file_->read_at(offset, b.data(), kPageSize, &got);
      if (rc != os::kOk || got != kPageSize) fail(gen::kRead, dbfntx::kSubRead, rc);
      if (!check_page(b.data(), header_.key_length, header_.max_keys).empty())
        fail(gen::kCorruption, dbfntx::kSubCorrupt);
      // The view takes its count and child offsets from the page bytes, so it is built only after
      // check_page() has accepted them.
      const PageView v(b.data(), header_.key_length, header_.max_keys);
      const size_t n = v.count();
      *entries += n;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t r = v.recno(i);
        if (r == 0 || r > record_limit) ++*outside;
      }
      if (!v.leaf()) {
        // A page with n keys has n + 1 children, hence the inclusive bound.
        for (size_t i = 0; i <= n; ++i) todo.emplace_back(v.child(i), depth + 1);
      }
    }
  });
}

// A second call does nothing. Changes not yet flushed are dropped, not written.
void NtxIndex::close() {
  if (!file_) return;
  (void)file_->close();  // the pages were written out, and synced, by flush() before
  file_.reset();
  cache_.clear();
  dirty_.clear();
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

}  // namespace dok
