#include "tables/ntx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/little_endian.h"
#include "fs/native_file_system.h"
#include "tables/key_expr.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"
#include "text/cp858.h"

namespace dok {
namespace {

constexpr const char* kDokExpr = "UPPER(DOK->LKZ+DOK->DOK)";

// A table held in memory: LKZ (1 wide) and DOK (dok_width wide), alias DOK.
struct MemTable {
  explicit MemTable(size_t dok_width) {
    fields = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', uint32_t(dok_width), 0, 2}};
    width = dok_width;
  }
  std::string image(std::string_view lkz_dok) const {
    std::string r(2 + width, ' ');
    lkz_dok = lkz_dok.substr(0, 1 + width);
    r.replace(1, lkz_dok.size(), lkz_dok);
    return r;
  }
  uint32_t add(std::string_view lkz_dok) {
    records.push_back(image(lkz_dok));
    return uint32_t(records.size());
  }
  RecordReader reader() {
    return [this](uint32_t n, std::string* out) {
      if (n < 1 || n > records.size()) return false;
      *out = records[n - 1];
      return true;
    };
  }
  FieldList fields;
  size_t width;
  std::vector<std::string> records;
};

class NtxTest : public ::testing::Test {
 protected:
  std::unique_ptr<NtxIndex> build(MemTable& t, const std::string& name = "dok") {
    return NtxIndex::create(env_, name, kDokExpr, t.fields, "DOK", uint32_t(t.records.size()),
                            t.reader());
  }
  std::unique_ptr<NtxIndex> reopen(MemTable& t, const std::string& name = "dok") {
    return NtxIndex::open(env_, name, t.fields, "DOK");
  }
  std::string bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void put_bytes(const std::string& name, const std::string& data) {
    std::ofstream(dir_ / name, std::ios::binary) << data;
  }
  std::vector<std::pair<std::string, uint32_t>> walk(NtxIndex& idx) {
    std::vector<std::pair<std::string, uint32_t>> out;
    EXPECT_TRUE(idx.for_each([&](std::string_view k, uint32_t r) { out.emplace_back(k, r); }));
    return out;
  }
  void expect_sound(MemTable& t, NtxIndex& idx) {
    NtxCheckReport rep = idx.check(t.fields, uint32_t(t.records.size()), t.reader());
    for (const auto& p : rep.problems) ADD_FAILURE() << p;
    EXPECT_EQ(rep.keys, t.records.size());
  }

  testing::TempDir tmp_{"ntx_"};
  std::filesystem::path dir_ = tmp_.path();
  std::unique_ptr<FileSystem> fs_ = make_native_file_system(dir_.string());
  ScriptedFaultHandler faults_{{FaultAnswer::kDefault, FaultAnswer::kDefault}};
  TableEnv env_{*fs_, faults_, [] { return CivilDate{2021, 8, 7}; }};
};

std::string numbered_dok(int n) {
  std::string s(1, 'D');
  s.append(std::to_string(n));
  return s;
}

uint16_t le16(const std::string& b, size_t off) {
  return get_le16(b.data() + off);
}
uint32_t le32(const std::string& b, size_t off) {
  return get_le32(b.data() + off);
}

// Keys compare by collation rank at the first byte in which they differ, whatever their length
// and wherever that byte is; a shorter length compares only that much.
TEST(NtxLayout, KeysCompareByRankAtTheFirstDifference) {
  const auto rank_order = [](std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i) {
      const int d = int{ntx::rank_table()[static_cast<uint8_t>(a[i])]} -
                    int{ntx::rank_table()[static_cast<uint8_t>(b[i])]};
      if (d != 0) return d;
    }
    return 0;
  };
  const std::string base = "DA01 \x8E\x84Z9 q\xE1XYZ0123";
  for (size_t n = 0; n <= base.size(); ++n) {
    for (size_t at = 0; at < base.size(); ++at) {
      for (char c : {'\0', 'B', 'a', '\x84', '\x8E', '\xFF', ' '}) {
        std::string other = base;
        other[at] = c;
        const int got = ntx::compare_keys(base.data(), other.data(), n);
        const int want =
            rank_order(std::string_view(base).substr(0, n), std::string_view(other).substr(0, n));
        EXPECT_EQ(got, want) << "length " << n << ", byte " << at << " made " << int{c};
        EXPECT_EQ(ntx::compare_keys(other.data(), base.data(), n), -want);
      }
    }
  }
}

TEST(NtxLayout, MaxKeysPerPage) {
  struct Case {
    size_t k;
    uint16_t m;
  } cases[] = {{11, 46}, {256, 2}, {6, 62}, {1, 90}, {2, 84}, {100, 8}, {245, 2}};
  for (const Case& c : cases) EXPECT_EQ(ntx::max_keys_per_page(c.k), c.m) << "k=" << c.k;
}

TEST(KeyExpr, ParsesTheFormIndexesUse) {
  struct Case {
    const char* text;
    bool ok;
    bool upper;
    size_t terms;
  } cases[] = {
      {"UPPER(DOK->LKZ+DOK->DOK)", true, true, 2},
      {"upper( dok->lkz + dok->dok )", true, true, 2},
      {"LKZ+DOK", true, false, 2},
      {"DOK", true, false, 1},
      {"UPPER(DOK)", true, true, 1},
      {"", false, false, 0},
      {"\x1fUPPER(DOK)", false, false, 0},
      {"UPPER(DOK", false, false, 0},
      {"DOK+", false, false, 0},
      {"DOK->", false, false, 0},
      {"SUBSTR(DOK,1,2)", false, false, 0},
      {"DOK DOK", false, false, 0},
  };
  for (const Case& c : cases) {
    KeyExpr e;
    ASSERT_EQ(parse_key_expr(c.text, &e), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(e.upper, c.upper) << c.text;
    EXPECT_EQ(e.terms.size(), c.terms) << c.text;
  }
}

TEST(KeyExpr, ValueIsFieldsAtFullWidthUpperCased) {
  FieldList fields = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', 5, 0, 2},
                      FieldDesc{"SO_DOK", 'L', 1, 0, 7}};
  KeyExpr e;
  ASSERT_TRUE(parse_key_expr(kDokExpr, &e));
  KeyEvaluator ev;
  ASSERT_EQ(KeyEvaluator::bind(e, fields, "DOK", &ev), KeyBind::kOk);
  EXPECT_EQ(ev.value_length(), 6u);
  // a..z and the umlauts go up; ß and é stay.
  EXPECT_EQ(ev.value(" da\x84\xe1\x82 T"), "DA\x8e\xe1\x82 ");
  EXPECT_EQ(ev.value(" d"), "D     ");  // a short image reads as blanks
  EXPECT_EQ(ev.key(" DA01  T", 4), "DA01");
  EXPECT_EQ(ev.key(" DA01  T", 8), "DA01    ");

  ASSERT_TRUE(parse_key_expr("X->LKZ", &e));
  EXPECT_EQ(KeyEvaluator::bind(e, fields, "DOK", &ev), KeyBind::kWrongAlias);
  EXPECT_EQ(KeyEvaluator::bind(e, fields, "", &ev), KeyBind::kOk);
  ASSERT_TRUE(parse_key_expr("NOPE", &e));
  EXPECT_EQ(KeyEvaluator::bind(e, fields, "DOK", &ev), KeyBind::kUnknownField);
  ASSERT_TRUE(parse_key_expr("SO_DOK", &e));
  EXPECT_EQ(KeyEvaluator::bind(e, fields, "DOK", &ev), KeyBind::kNotCharacter);
}

TEST_F(NtxTest, EmptyTableGivesHeaderAndOneEmptyRoot) {
  MemTable t(5);
  ASSERT_NE(build(t), nullptr);
  const std::string b = bytes("dok.ntx");
  ASSERT_EQ(b.size(), 2048u);
  std::string head(1024, '\0');
  const char fixed[] =
      "\x06\x00\x01\x00\x00\x04\x00\x00\x00\x00\x00\x00\x0e\x00\x06\x00"
      "\x00\x00\x3e\x00\x1f\x00";
  head.replace(0, sizeof fixed - 1, fixed, sizeof fixed - 1);
  head.replace(22, 24, kDokExpr);
  EXPECT_EQ(b.substr(0, 1024), head);
  // The root: no keys, a fresh offset table (slot i at 2 + 2 * 63 + 14 i), zero entries.
  std::string page(1024, '\0');
  for (int i = 0; i <= 62; ++i) {
    uint16_t off = uint16_t(128 + 14 * i);
    page[2 + 2 * i] = char(off & 0xFF);
    page[3 + 2 * i] = char(off >> 8);
  }
  EXPECT_EQ(b.substr(1024), page);
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(NtxTest, FortySevenKeysGiveARootOverTwoBalancedLeaves) {
  MemTable t(10);  // k = 11, m = 46
  for (int i = 0; i < 47; ++i) t.add(numbered_dok(1000 + i));
  auto idx = build(t);
  ASSERT_NE(idx, nullptr);
  const std::string b = bytes("dok.ntx");
  ASSERT_EQ(b.size(), 4 * 1024u);
  EXPECT_EQ(le32(b, 4), 3072u);                 // the root is finished last
  EXPECT_EQ(le16(b, 3072), 1u);                 // one key in the root
  EXPECT_EQ(le16(b, 1024), 23u);                // left leaf
  EXPECT_EQ(le16(b, 2048), 23u);                // right leaf
  const size_t root_slot = le16(b, 3072 + 2);   // the root's key is the 24th key
  EXPECT_EQ(le32(b, 3072 + root_slot), 1024u);  // child: the left leaf
  EXPECT_EQ(le32(b, 3072 + root_slot + 4), 24u);
  EXPECT_EQ(b.substr(3072 + root_slot + 8, 11), "D1023      ");
  expect_sound(t, *idx);
}

TEST_F(NtxTest, UmlautsSortAfterTheirBaseLetterAndSoftSeekLandsBetween) {
  MemTable t(3);
  t.add("DDB1");
  t.add(
      "DD\x8e"
      "1");  // DÄ
  t.add("DDA1");
  t.add(
      "DD\x84"
      "2");  // dä: upper-cased into the DÄ keys
  t.add("DDU1");
  t.add(
      "DD\x9a"
      "1");  // DÜ
  auto idx = build(t);
  ASSERT_NE(idx, nullptr);
  std::vector<uint32_t> order;
  for (auto& [k, r] : walk(*idx)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 4, 1, 5, 6}));

  bool found = true;
  EXPECT_EQ(idx->seek("DDA2", true, &found), 2u);  // between the last DA and the first DÄ
  EXPECT_FALSE(found);
  EXPECT_EQ(idx->seek("DD\x8e"
                      "2",
                      true, &found),
            4u);
  EXPECT_TRUE(found);
  EXPECT_EQ(idx->seek("DDZ ", true, &found), 0u);  // past every key: the end position
  EXPECT_FALSE(found);
  EXPECT_EQ(idx->seek("DDA2", false, &found), 0u);  // hard seek misses
  EXPECT_EQ(idx->seek("DD", false, &found), 3u);    // a short value matches as a prefix
  EXPECT_TRUE(found);
}

TEST_F(NtxTest, EveryByteSortsByItsRankAndIsStoredAsItWas) {
  MemTable t(2);
  for (int b = 255; b >= 0; --b) t.add(std::string("D") + char(b) + char(b));
  auto idx = build(t);
  ASSERT_NE(idx, nullptr);
  std::vector<std::string> keys;
  for (auto& [k, r] : walk(*idx)) keys.push_back(k);
  ASSERT_EQ(keys.size(), 256u);
  for (size_t i = 1; i < keys.size(); ++i) {
    EXPECT_LE(cp858::compare(keys[i - 1], keys[i]), 0) << i;
  }
  expect_sound(t, *idx);  // each entry's bytes equal its record's key
}

TEST_F(NtxTest, EqualKeysStandInTheOrderTheyEntered) {
  MemTable t(3);
  for (int i = 0; i < 200; ++i) t.add(i % 2 ? "DX  " : "DA  ");  // many equal keys, several pages
  auto idx = build(t);
  ASSERT_NE(idx, nullptr);
  bool found = false;
  EXPECT_EQ(idx->seek("DX  ", true, &found), 2u);
  // Later insertions go after every equal key, also when they come with a lower record number.
  EXPECT_TRUE(idx->insert_key("DA  ", 1000));
  EXPECT_TRUE(idx->insert_key("DA  ", 7));
  std::vector<uint32_t> da;
  for (auto& [k, r] : walk(*idx)) {
    if (k == "DA  ") da.push_back(r);
  }
  ASSERT_EQ(da.size(), 102u);
  EXPECT_EQ(da[0], 1u);
  EXPECT_EQ(da[99], 199u);
  EXPECT_EQ(da[100], 1000u);
  EXPECT_EQ(da[101], 7u);
}

TEST_F(NtxTest, NextFollowsKeyOrderAndEndsAtZero) {
  MemTable t(2);
  for (const char* k : {"DC ", "DA ", "DB ", "DA "}) t.add(k);
  auto idx = build(t);
  ASSERT_NE(idx, nullptr);
  std::vector<uint32_t> seen;
  for (uint32_t r = idx->first(); r != 0; r = idx->next(r, t.records[r - 1])) seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 3, 1}));
  // Without the cursor (a fresh open) next finds its place by key.
  idx.reset();
  auto other = reopen(t);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->next(4, t.records[3]), 3u);
  EXPECT_EQ(other->next(1, t.records[0]), 0u);
}

TEST_F(NtxTest, RecordWritesMaintainOnlyChangedKeys) {
  MemTable t(3);
  t.add("DA01");
  t.add("DB02");
  ASSERT_NE(build(t), nullptr);
  auto idx = reopen(t);
  ASSERT_NE(idx, nullptr);
  const std::string before = bytes("dok.ntx");
  // Same key (other bytes of the record changed): the file stays as it was.
  EXPECT_TRUE(idx->record_written(1, t.records[0], t.records[0] + "changed tail"));
  EXPECT_EQ(bytes("dok.ntx"), before);
  // An appended record enters with its key; a changed key moves its entry.
  t.add("DA01");
  EXPECT_TRUE(idx->record_written(3, "", t.records[2]));
  const std::string old = t.records[1];
  t.records[1] = t.image("DA00");
  EXPECT_TRUE(idx->record_written(2, old, t.records[1]));
  std::vector<uint32_t> order;
  for (auto& [k, r] : walk(*idx)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 3}));
  const std::string after = bytes("dok.ntx");
  EXPECT_EQ(le16(after, 2), le16(before, 2));  // no page taken or freed: version unchanged
  expect_sound(t, *idx);
  // Changing a record whose old entry is missing is corruption.
  EXPECT_FALSE(idx->record_written(2, t.image("DZZZ"), t.records[1]));
  ASSERT_EQ(faults_.faults.size(), 1u);
  EXPECT_EQ(faults_.faults[0].gen_code, 32);
  EXPECT_EQ(faults_.faults[0].sub_code, 1012);
}

TEST_F(NtxTest, RejectedHeadersAreCorruption) {
  MemTable t(5);
  t.add("DA01");
  ASSERT_NE(build(t), nullptr);
  const std::string good = bytes("dok.ntx");
  struct Case {
    const char* what;
    size_t off;
    std::string bytes;
  } cases[] = {
      {"flags 0x0004", 0, std::string("\x04\x00", 2)},
      {"flags 0x0806", 0, std::string("\x06\x08", 2)},
      {"flags 0x4006", 0, std::string("\x06\x40", 2)},
      {"expression below 0x20", 22, "\x1f"},
      {"expression not ours", 22, "SUBSTR(X)\0"},
      {"unknown field", 22, std::string("UPPER(DOK->XYZ)\0", 16)},
      {"key length 0", 14, std::string("\x00\x00", 2)},
      {"key length 300", 14, std::string("\x2c\x01", 2)},
      {"m too large", 18, std::string("\x50\x00", 2)},
      {"root not a page", 4, std::string("\x10\x04\x00\x00", 4)},
      {"root past the end", 4, std::string("\x00\x20\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    std::string b = good;
    b.replace(c.off, c.bytes.size(), c.bytes);
    put_bytes("dok.ntx", b);
    faults_ = ScriptedFaultHandler({FaultAnswer::kDefault});
    EXPECT_EQ(reopen(t), nullptr) << c.what;
    ASSERT_EQ(faults_.faults.size(), 1u) << c.what;
    EXPECT_EQ(faults_.faults[0].gen_code, 32) << c.what;
    EXPECT_EQ(faults_.faults[0].sub_code, 1012) << c.what;
  }
  // The conditional form 0x0003 is accepted.
  std::string b = good;
  b[0] = 3;
  put_bytes("dok.ntx", b);
  faults_ = ScriptedFaultHandler();
  EXPECT_NE(reopen(t), nullptr);
  // A file cut inside the header, cut inside a page or grown by part of one is not whole
  // pages: corruption, never an index to write into.
  for (const std::string& cut :
       {good.substr(0, 600), good.substr(0, good.size() - 100), good + std::string(10, '\0')}) {
    put_bytes("dok.ntx", cut);
    faults_ = ScriptedFaultHandler({FaultAnswer::kDefault});
    EXPECT_EQ(reopen(t), nullptr) << cut.size();
    ASSERT_EQ(faults_.faults.size(), 1u);
    EXPECT_EQ(faults_.faults[0].gen_code, 32);
    EXPECT_EQ(faults_.faults[0].sub_code, 1012);
  }
}

TEST_F(NtxTest, MissingFileIsAnOpenFaultThatCanBeRetried) {
  MemTable t(5);
  faults_ = ScriptedFaultHandler({FaultAnswer::kRetry, FaultAnswer::kDefault});
  EXPECT_EQ(reopen(t), nullptr);
  ASSERT_EQ(faults_.faults.size(), 2u);
  const Fault& f = faults_.faults[0];
  EXPECT_EQ(f.subsystem, "DBFNTX");
  EXPECT_EQ(f.gen_code, 21);
  EXPECT_EQ(f.sub_code, 1003);
  EXPECT_EQ(f.os_code, 2);
  EXPECT_EQ(f.file_name, "dok.ntx");
  EXPECT_TRUE(f.can_retry);
}

TEST_F(NtxTest, DamagedPagesAreCorruptionNotACrash) {
  MemTable t(10);
  for (int i = 0; i < 300; ++i) t.add(numbered_dok(5000 - i));
  ASSERT_NE(build(t), nullptr);
  const std::string good = bytes("dok.ntx");
  const uint32_t root = le32(good, 4);
  const size_t root_child_slot = le16(good, root + 2);
  struct Case {
    const char* what;
    size_t off;
    std::string bytes;
  } cases[] = {
      {"key count above m", 1024, std::string("\x30\x00", 2)},
      {"slot outside the page", 1024 + 2, std::string("\xff\x03", 2)},
      {"child past the end", root + root_child_slot, std::string("\x00\x00\x01\x00", 4)},
      {"child off a page boundary", root + root_child_slot, std::string("\x01\x04\x00\x00", 4)},
      {"child is the root itself", root + root_child_slot,
       std::string(reinterpret_cast<const char*>(&root), 4)},
  };
  for (const Case& c : cases) {
    std::string b = good;
    b.replace(c.off, c.bytes.size(), c.bytes);
    put_bytes("dok.ntx", b);
    faults_ = ScriptedFaultHandler({FaultAnswer::kDefault, FaultAnswer::kDefault});
    // A damaged root page is found at the open already, others on the walk.
    auto idx = reopen(t);
    if (idx != nullptr) {
      EXPECT_FALSE(idx->for_each([](std::string_view, uint32_t) {})) << c.what;
      ASSERT_FALSE(faults_.faults.empty()) << c.what;
      EXPECT_EQ(faults_.faults.back().gen_code, 32) << c.what;
      idx.reset();
      faults_ = ScriptedFaultHandler({FaultAnswer::kDefault});
      // The quick count of the check before an import finds the same.
      auto counted = reopen(t);
      ASSERT_NE(counted, nullptr) << c.what;
      uint64_t entries = 0, outside = 0;
      EXPECT_FALSE(counted->count_entries(300, &entries, &outside)) << c.what;
    }
    idx.reset();
    ASSERT_FALSE(faults_.faults.empty()) << c.what;
    EXPECT_EQ(faults_.faults.back().gen_code, 32) << c.what;
    EXPECT_NE(faults_.faults.back().description.find("doktool reindex dok"), std::string::npos)
        << c.what;
    NtxCheckReport rep = check_ntx(*fs_, "dok", t.fields, 300, t.reader());
    EXPECT_FALSE(rep.problems.empty()) << c.what;
  }
}

TEST_F(NtxTest, FailedBuildLeavesNoFile) {
  MemTable t(5);
  t.add("DA01");
  t.add("DA02");
  RecordReader failing = [](uint32_t n, std::string* out) {
    *out = " DA01 ";
    return n < 2;
  };
  EXPECT_EQ(NtxIndex::create(env_, "dok", kDokExpr, t.fields, "DOK", 2, failing), nullptr);
  EXPECT_FALSE(fs_->exists("dok.ntx"));
  // A key that cannot be made is a data-type fault before any file exists.
  FieldList numeric = {FieldDesc{"LKZ", 'N', 1, 0, 1}, FieldDesc{"DOK", 'C', 5, 0, 2}};
  EXPECT_EQ(NtxIndex::create(env_, "dok", kDokExpr, numeric, "DOK", 0, t.reader()), nullptr);
  EXPECT_EQ(faults_.faults.back().gen_code, 33);
  EXPECT_EQ(faults_.faults.back().sub_code, 1026);
  EXPECT_FALSE(fs_->exists("dok.ntx"));
}

// Every file operation of a build, a reopen and a run of insertions fails in turn: each time the
// fault is the one that operation raises, nothing crashes, and a build that failed leaves no file.
TEST_F(NtxTest, EachFailingFileOperationRaisesItsFault) {
  MemTable t(10);
  for (int i = 0; i < 400; ++i) t.add(numbered_dok(7000 - i * 7 % 400));
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    std::filesystem::remove(dir_ / "dok.ntx");
    FaultInjectingFileSystem fs(*fs_);
    fs.fail_operation(n, os::kWriteFault);
    ScriptedFaultHandler faults(std::deque<FaultAnswer>(1, FaultAnswer::kDefault));
    TableEnv env{fs, faults, [] { return CivilDate{2021, 8, 7}; }};
    auto idx = NtxIndex::create(env, "dok", kDokExpr, t.fields, "DOK", uint32_t(t.records.size()),
                                t.reader());
    const bool built = idx != nullptr;
    EXPECT_EQ(built, fs_->exists("dok.ntx"));
    idx.reset();
    if (built) idx = NtxIndex::open(env, "dok", t.fields, "DOK");
    // The run stops at its first fault, as the import run does on Quit.
    for (int i = 0; idx && faults.faults.empty() && i < 200; ++i) {
      (void)idx->insert_key(numbered_dok(9000 + i * 37 % 200), 1);
    }
    idx.reset();
    ASSERT_LE(faults.faults.size(), 1u);
    for (const Fault& f : faults.faults) {
      EXPECT_EQ(f.subsystem, "DBFNTX");
      EXPECT_TRUE(
          (f.gen_code == 20 && f.sub_code == 1006) || (f.gen_code == 21 && f.sub_code == 1003) ||
          (f.gen_code == 23 && f.sub_code == 1010) || (f.gen_code == 24 && f.sub_code == 1011))
          << f.gen_code << "/" << f.sub_code;
      EXPECT_EQ(f.os_code, os::kWriteFault);
    }
    if (fs.operations() < n) break;  // nothing failed: every operation has had its turn
    EXPECT_FALSE(faults.faults.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Model-based: random appends and key changes against a sorted list, checked after every step.

struct Model {
  // (key, recno) in index order: by collation, equal keys in the order they entered.
  std::vector<std::pair<std::string, uint32_t>> entries;
  static bool less(const std::string& a, const std::string& b) { return cp858::compare(a, b) < 0; }
  void insert(const std::string& key, uint32_t recno) {
    auto at =
        std::upper_bound(entries.begin(), entries.end(), key,
                         [](const std::string& k, const auto& e) { return less(k, e.first); });
    entries.insert(at, {key, recno});
  }
  void erase(const std::string& key, uint32_t recno) {
    entries.erase(std::find(entries.begin(), entries.end(), std::make_pair(key, recno)));
  }
  // Where a soft seek lands: the first key not less than value over value's length.
  std::pair<uint32_t, bool> seek(const std::string& value) const {
    for (const auto& [k, r] : entries) {
      int c = cp858::compare(k.substr(0, value.size()), value);
      if (c >= 0) return {r, c == 0};
    }
    return {0, false};
  }
};

using Entries = std::vector<std::pair<std::string, uint32_t>>;
std::string first_difference(const Entries& got, const Entries& want) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    if (i >= got.size()) return "index lacks #" + std::to_string(i);
    if (i >= want.size()) return "index has more from #" + std::to_string(i);
    if (got[i] != want[i]) {
      return "#" + std::to_string(i) + ": index has \"" + cp858::to_utf8(got[i].first) + "\" " +
             std::to_string(got[i].second) + ", model \"" + cp858::to_utf8(want[i].first) + "\" " +
             std::to_string(want[i].second);
    }
  }
  return {};
}

std::string random_key(std::mt19937& rng, size_t k) {
  // Few distinct letters so that equal keys and long runs of them are common.
  static const char alphabet[] = {'D', 'A', 'B', 'z', ' ', '0', '\x8e', '\x84', '\x9a', '\xe1'};
  std::string key(k, ' ');
  size_t used = std::uniform_int_distribution<size_t>(0, std::min<size_t>(k, 4))(rng);
  for (size_t i = 0; i < used; ++i) key[i] = alphabet[rng() % sizeof alphabet];
  return key;
}

class NtxModelTest : public NtxTest {
 public:
  void run(size_t k, size_t prebuilt, size_t steps, uint32_t seed) {
    SCOPED_TRACE("k=" + std::to_string(k) + " prebuilt=" + std::to_string(prebuilt));
    std::mt19937 rng(seed);
    MemTable t(k - 1);
    Model model;
    auto key_of = [&](uint32_t r) { return cp858::upper(t.records[r - 1].substr(1)); };
    for (size_t i = 0; i < prebuilt; ++i) t.add(random_key(rng, k));
    faults_ = ScriptedFaultHandler();
    auto idx = build(t);
    ASSERT_NE(idx, nullptr);
    for (uint32_t r = 1; r <= t.records.size(); ++r) model.insert(key_of(r), r);
    for (size_t step = 0; step < steps; ++step) {
      if (t.records.empty() || rng() % 5 != 0) {
        uint32_t r = t.add(random_key(rng, k));
        EXPECT_TRUE(idx->record_written(r, "", t.records[r - 1]));
        model.insert(key_of(r), r);
      } else {
        uint32_t r = uint32_t(1 + rng() % t.records.size());
        std::string old = t.records[r - 1];
        std::string old_key = key_of(r);
        t.records[r - 1] = t.image(random_key(rng, k));
        EXPECT_TRUE(idx->record_written(r, old, t.records[r - 1]));
        if (key_of(r) != old_key) {  // an unchanged key keeps its place among equal keys
          model.erase(old_key, r);
          model.insert(key_of(r), r);
        }
      }
      ASSERT_TRUE(faults_.faults.empty()) << faults_.faults[0].gen_code << " at step " << step;
      ASSERT_EQ(first_difference(walk(*idx), model.entries), "") << "step " << step;
      for (int probe = 0; probe < 4; ++probe) {
        std::string value = random_key(rng, k).substr(0, 1 + rng() % k);
        auto [want, want_found] = model.seek(value);
        bool found = false;
        ASSERT_EQ(idx->seek(value, true, &found), want) << "step " << step;
        ASSERT_EQ(found, want_found);
      }
      if (step % 16 == 0 || step + 1 == steps) {
        NtxCheckReport rep = idx->check(t.fields, uint32_t(t.records.size()), t.reader());
        ASSERT_TRUE(rep.problems.empty()) << "step " << step << ": " << rep.problems[0];
      }
    }
    NtxCheckReport rep = idx->check(t.fields, uint32_t(t.records.size()), t.reader());
    EXPECT_GE(rep.depth, k > 2 ? 3u : 2u);  // deep enough that inner pages split too
    // Every key of the model is found on its first entry, through a reopened file too.
    idx.reset();
    idx = reopen(t);
    ASSERT_NE(idx, nullptr);
    for (size_t i = 0; i < model.entries.size(); ++i) {
      if (i > 0 && model.entries[i].first == model.entries[i - 1].first) continue;
      bool found = false;
      ASSERT_EQ(idx->seek(model.entries[i].first, false, &found), model.entries[i].second);
    }
  }
};

TEST_F(NtxModelTest, FromAnEmptyIndex) {
  // m = 2 at k = 256 gives splits and balancing at every level of a deep tree within few keys.
  for (size_t k : {256, 120, 40, 11, 2}) run(k, 0, k >= 40 ? 400 : 2500, uint32_t(k));
}

TEST_F(NtxModelTest, FromABuiltIndex) {
  // Built pages are full, so the first insertions split and balance up to the root at once.
  for (size_t k : {256, 64, 11, 3})
    run(k, k >= 64 ? 300 : k == 3 ? 8000 : 3000, 300, uint32_t(k * 7));
}

}  // namespace
}  // namespace dok
