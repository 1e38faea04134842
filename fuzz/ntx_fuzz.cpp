// Opens an index made of outside bytes over a small table, walks it, seeks, inserts and removes,
// then checks it: damaged pages must end in a fault or a report, never a crash, hang or endless
// walk. The first input byte chooses between the bytes as the whole file and a sound index of
// three levels damaged by the input, read as patches of (offset: 2 bytes, value: 1 byte), which
// reaches the page code far more often.
//
// What must hold:
//   - every walk ends within the bound a tree of this file's size allows (the index itself
//     notices a walk that goes round; the fuzzer's cap is only a guard);
//   - when check_ntx finds the file sound, the index opens, raises no fault, walks its entries
//     in key order, once per record, the same as for_each gives them, finds every record's key,
//     and after the maintenance below it is sound again over the changed records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tables/key_expr.h"
#include "tables/ntx.h"
#include "testing/count_faults.h"
#include "testing/crash_file_system.h"

namespace {

using namespace dok;

constexpr uint32_t kBuilt = 40;     // records the index is built over
constexpr uint32_t kRecords = 440;  // the rest inserted one by one: pages split, three levels

const FieldList& fields() {
  static const FieldList f = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', 5, 0, 2}};
  return f;
}

// Whether the header's expression names this table's alias (check_ntx, which knows no alias,
// accepts any).
bool names_our_alias(const std::string& file) {
  if (file.size() < ntx::kPageSize) return false;
  ntx::Header h;
  KeyExpr expr;
  KeyEvaluator eval;
  return ntx::decode_header(reinterpret_cast<const uint8_t*>(file.data()), &h).empty() &&
         parse_key_expr(h.expression, &expr) &&
         KeyEvaluator::bind(expr, fields(), "DOK", &eval) == KeyBind::kOk;
}

// Record n of the table: duplicates, an umlaut, a blank DOK and the highest key.
std::string record(uint32_t n) {
  static const char* keys[] = {"DA01 ", "DB05 ", "D\21601 ", "DA01 ", "D    ", "DZ99 "};  // \216: Ä
  std::string r = std::string(" ") + keys[n % 6];
  if (n % 4 == 1) r[4] = static_cast<char>('0' + n / 4 % 10);
  return r;
}

// The table's records after the maintenance step: record 2 carries record 3's values, and a
// record 41 with them is appended.
std::string record_after(uint32_t n) {
  return n == 2 || n == kRecords + 1 ? record(3) : record(n);
}

// A sound index over kRecords records, each key once: built over the first kBuilt records, the
// others inserted, which splits and balances pages.
std::string sound_index() {
  CrashFileSystem fs;
  fs.limit_file_size(64u << 20);  // the fuzzer's memory stays bounded
  CountFaults faults;
  TableEnv env{fs, faults, [] { return CivilDate{2021, 8, 7}; }};
  RecordReader read = [](uint32_t n, std::string* out) {
    *out = record(n);
    return true;
  };
  auto idx =
      NtxIndex::create(env, "base", "UPPER(DOK->LKZ+DOK->DOK)", fields(), "DOK", kBuilt, read);
  if (!idx) std::abort();
  for (uint32_t n = kBuilt + 1; n <= kRecords; ++n)
    (void)idx->insert_key(idx->key_of(record(n)), n);
  idx.reset();
  RecordReader all = [](uint32_t n, std::string* out) {
    *out = record(n);
    return n >= 1 && n <= kRecords;
  };
  if (faults.faults != 0 || !check_ntx(fs, "base", fields(), kRecords, all).problems.empty())
    std::abort();
  return fs.files().at("base.ntx");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  static const std::string base = sound_index();
  CrashFileSystem fs;
  fs.limit_file_size(64u << 20);  // the fuzzer's memory stays bounded
  std::string& file = fs.files()["f.ntx"];
  if (size > 0 && data[0] % 2 == 1) {
    file = base;
    for (size_t i = 1; i + 3 <= size; i += 3) {
      file[(data[i] | data[i + 1] << 8) % file.size()] = static_cast<char>(data[i + 2]);
    }
  } else {
    file.assign(reinterpret_cast<const char*>(data), size);
  }
  const uint64_t file_size = file.size();

  RecordReader read = [](uint32_t n, std::string* out) {
    *out = record(n);
    return n >= 1 && n <= kRecords;
  };
  const NtxCheckReport before = check_ntx(fs, "f", fields(), kRecords, read);
  const bool sound = before.problems.empty() && names_our_alias(file);

  CountFaults faults;
  TableEnv env{fs, faults, [] { return CivilDate{2021, 8, 7}; }};
  auto idx = NtxIndex::open(env, "f", fields(), "DOK");
  if (!idx) {
    if (sound) std::abort();
    return 0;
  }
  // The walk: never longer than the entries the file's pages can hold. The index allows that
  // many steps after the first entry before it calls the tree damaged, so a walk through
  // pages shared between subtrees shows at most bound + 1 entries.
  const uint64_t bound = (file_size / ntx::kPageSize + 1) * (idx->header().max_keys + 1ull) + 1;
  std::vector<uint32_t> walked;
  for (uint32_t r = idx->first(); r != 0; r = idx->next(r, record(r))) {
    walked.push_back(r);
    if (walked.size() > bound) std::abort();
  }
  std::vector<std::string> keys;
  std::vector<uint32_t> listed;
  const bool listed_all = idx->for_each([&](std::string_view key, uint32_t recno) {
    keys.emplace_back(key);
    listed.push_back(recno);
    if (listed.size() > bound) std::abort();
  });
  bool found = false;
  for (const char* v : {"DA01  ", "D", "DZ", "D\x8e"}) idx->seek(v, true, &found);

  if (sound) {
    if (faults.faults != 0 || !listed_all || walked != listed) std::abort();
    if (walked.size() != kRecords || before.keys != kRecords) std::abort();
    std::vector<bool> seen(kRecords + 1);
    for (size_t i = 0; i < listed.size(); ++i) {
      const uint32_t n = listed[i];
      if (n < 1 || n > kRecords || seen[n]) std::abort();
      seen[n] = true;
      if (keys[i] != idx->key_of(record(n))) std::abort();
      if (i > 0 && ntx::compare_keys(keys[i - 1].data(), keys[i].data(), keys[i].size()) > 0)
        std::abort();
    }
    for (uint32_t n = 1; n <= kRecords; n += 7) {
      found = false;
      const uint32_t at = idx->seek(idx->key_of(record(n)), false, &found);
      if (!found || idx->key_of(record(at)) != idx->key_of(record(n))) std::abort();
    }
  }

  // An index whose owner maintains it (custom, or flag 0x0020) is left alone by record writes,
  // and a unique one takes no second entry of a key: only a plain index ends up with every
  // record's key.
  const ntx::Header& h = idx->header();
  const bool maintained = !h.custom && (h.flags & ntx::kFlagNotMaintained) == 0 && !h.unique;
  (void)idx->record_written(kRecords + 1, "", record(3));  // any index: it may refuse
  (void)idx->record_written(2, record(2), record(3));      // any index: it may refuse
  idx->close();
  idx.reset();

  RecordReader read_after = [](uint32_t n, std::string* out) {
    *out = record_after(n);
    return n >= 1 && n <= kRecords + 1;
  };
  const NtxCheckReport after = check_ntx(fs, "f", fields(), kRecords + 1, read_after);
  if (sound && maintained &&
      (faults.faults != 0 || !after.problems.empty() || after.keys != kRecords + 1))
    std::abort();
  return 0;
}
