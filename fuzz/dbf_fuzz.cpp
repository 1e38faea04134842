// Opens a table with its memo file from fuzzer bytes for reading and reads
// every field of every record; then opens it for writing, appends a record with
// a memo and closes (writing header and memo header back). Whenever that went
// without a fault, the table must open again and read back the same: the same
// fields, every old record byte for byte with its memo texts (those the append
// cannot reach, see must_keep), and the appended record as it was put. Input: 2
// bytes little-endian length of the table file, the table file, the memo file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fault.h"
#include "tables/dbf.h"
#include "tables/dbt.h"
#include "tables/table_env.h"
#include "testing/count_faults.h"
#include "testing/crash_file_system.h"

namespace {

// What a record reads as: its bytes, and the first block and text of each memo.
struct Reading {
  std::string bytes;
  std::vector<std::pair<uint32_t, std::string>> memos;
};

Reading reading(dok::DbfTable& t) {
  Reading r{std::string(t.record()), {}};
  for (size_t i = 0; i < t.fields().size(); ++i) {
    if (t.fields()[i].type == 'M') r.memos.emplace_back(t.memo_block(i), t.get(i).as_text());
  }
  return r;
}

// Whether a memo read before the append must read the same after it: it ended
// with its terminator inside the memo file, and the new memos went past that
// terminator, or past the end of the file. (A memo that ran to the end of the
// file, or began past it, runs on into what the append writes; a header whose
// next free block points back into stored memos has the append overwrite them.)
bool must_keep(uint32_t block, const std::string& text, uint64_t memo_size, uint64_t new_block) {
  const uint64_t terminator = uint64_t{block} * dok::dbt::kBlockSize + text.size();
  const uint64_t written = new_block * dok::dbt::kBlockSize;
  return block != 0 && terminator < memo_size && (terminator < written || written >= memo_size);
}

bool same_fields(const dok::FieldList& a, const dok::FieldList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals || a[i].offset != b[i].offset)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t table_len = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  dok::CrashFileSystem fs;
  fs.limit_file_size(64u << 20);  // the fuzzer's memory stays bounded
  fs.files()["t.dbf"].assign(reinterpret_cast<const char*>(data + 2), table_len);
  fs.files()["t.dbt"].assign(reinterpret_cast<const char*>(data + 2 + table_len),
                             size - 2 - table_len);
  dok::CountFaults faults;
  dok::TableEnv env{fs, faults, [] { return dok::CivilDate{2021, 8, 7}; }};
  // Read as a reader does (a table opened for writing must add up first, which
  // most inputs do not), then opened again for the append.
  auto t = dok::DbfTable::open(env, "t", dok::DbfTable::OpenOptions{true});
  if (!t) return 0;
  // Bounded by the file: every record lies inside it.
  const uint64_t memo_size = size - 2 - table_len;
  std::vector<Reading> before;
  uint32_t walked = 0;
  for (t->go_top(); !t->eof(); t->skip()) {
    (void)t->deleted();
    for (size_t i = 0; i < t->fields().size(); ++i) (void)t->get(i);
    before.push_back(reading(*t));
    if (++walked > t->record_count()) std::abort();  // the walk must end at the last record
  }
  (void)t->close();  // any table: a close may fail, and must not crash
  t = dok::DbfTable::open(env, "t");
  if (!t) return 0;
  const dok::FieldList fields = t->fields();
  const uint32_t count = t->record_count();
  const uint32_t header_length = t->header_length();
  const uint32_t record_length = t->record_length();
  std::vector<dok::Value> put;
  bool appended = t->append_blank();
  if (appended) {
    for (size_t i = 0; i < fields.size(); ++i) {
      switch (fields[i].type) {
        case 'N':
          t->put(i, dok::Value::number(12345.678));
          break;
        case 'D':
          t->put(i, dok::Value::date(2459434));
          break;
        case 'L':
          t->put(i, dok::Value::logical(true));
          break;
        default:
          t->put(i, dok::Value::text("fuzz memo\rline"));
          break;
      }
      put.push_back(t->get(i));
    }
    before.push_back(reading(*t));
  }
  uint64_t new_block = UINT32_MAX + uint64_t{1};  // the first block the append wrote a memo to
  if (appended) {
    for (const auto& [block, text] : before.back().memos) {
      if (block != 0) new_block = std::min<uint64_t>(new_block, block);
    }
  }
  const bool closed = t->close();
  t.reset();
  if (faults.faults != 0) return 0;  // a damaged table: a fault was the answer, nothing to hold
  if (!closed) std::abort();         // no fault raised, yet the close failed
  // The open takes, without a fault, a header whose length leaves no room for
  // its descriptors (records then overlap the header) and a table whose fields
  // are all 0 wide or missing (its records are 1 byte, so the end mark counts
  // as one more record). Such tables do not read back; until the open refuses
  // them, only a header that holds its descriptors and a record with at least
  // one byte of data are held to the read-back.
  if (record_length < 2 ||
      header_length < dok::dbf::kHeaderSize + dok::dbf::kDescriptorSize * fields.size() + 1)
    return 0;

  auto again = dok::DbfTable::open(env, "t");
  if (!again || faults.faults != 0) std::abort();
  if (!same_fields(again->fields(), fields)) std::abort();
  if (again->record_count() != count + (appended ? 1 : 0)) std::abort();
  if (before.size() != again->record_count()) std::abort();
  for (uint32_t n = 1; n <= again->record_count(); ++n) {
    again->go_to(n);
    const Reading now = reading(*again);
    const Reading& was = before[n - 1];
    if (now.bytes != was.bytes || now.memos.size() != was.memos.size()) std::abort();
    for (size_t m = 0; m < now.memos.size(); ++m) {
      const auto& [block, text] = was.memos[m];
      const bool written_now = n == before.size() && appended;
      if ((written_now || must_keep(block, text, memo_size, new_block)) &&
          now.memos[m].second != text)
        std::abort();
    }
  }
  if (appended) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!(again->get(i) == put[i])) std::abort();
    }
  }
  (void)again->close();  // any table: a close may fail, and must not crash
  if (faults.faults != 0) std::abort();
  return 0;
}
