// Whole imports into damaged DOK tables. Each case damages a sound table in one way (the file
// cut short, a byte set at an offset, an index from elsewhere); the run must stop with the
// corruption fault before it writes anything, and leave dok.dbf, dok.dbt and dok.ntx byte for
// byte as they were. Damage that can be written around safely (a memo file whose next-free
// block lies below its end) must be, without touching a memo in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tables/dbf.h"
#include "tables/dbt.h"
#include "tables/dok_table.h"
#include "tables/ntx.h"
#include "testing/run_fixture.h"
#include "testing/scripted_fault_handler.h"
#include "text/cp858.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

// The layout of the table make_table writes: 9 fields, so the header is 32 + 9 * 32 + 2 bytes;
// records of 87 bytes with DOK_MEMO at offset 77.
constexpr size_t kHeaderLength = 322;
constexpr size_t kRecordLength = 87;
constexpr size_t kMemoOffset = 77;
constexpr size_t kTerminatorAt = 32 + 9 * 32;

// A DOK table with three records (A01, B02, C03; memo "alt" each, in blocks 1 to 3) and its
// index, under base name `name`.
void make_table(FileSystem& disk, const std::string& name,
                const std::vector<std::string>& doks = {"A01", "B02", "C03"}) {
  make_small_dok_table(disk, {.name = name, .doks = doks, .memo = "alt", .with_index = true});
}

// The log of the run before: a run stopped on damage leaves it in place.
const char* const kPreviousLog = "Records read             : 1\r\n";

class DamagedTable {
 public:
  DamagedTable() {
    auto disk = make_native_file_system(f.dir().string());
    make_table(*disk, "dok");
  }
  std::string get(const std::string& n) const { return f.read_file(n); }
  void put(const std::string& n, const std::string& b) const { f.write_file(n, b); }
  void set(const std::string& n, size_t at, const std::string& bytes) const {
    std::string b = get(n);
    b.replace(at, bytes.size(), bytes);
    put(n, b);
  }
  void cut(const std::string& n, size_t size) const { put(n, get(n).substr(0, size)); }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::directory_iterator(f.dir()))
      out[e.path().filename().string()] = get(e.path().filename().string());
    return out;
  }

  // Staging and merge pass over two announcements: C03 (in the table: call sign and memo line
  // to add) and Z09 (new). True when the run ended in Quit; the tables are then closed as
  // main() closes them.
  bool import() {
    if (!f.exists("vestrin.log")) f.write_file("vestrin.log", kPreviousLog);
    f.write_file("in.txt", "C03;x;DL2NEW;01.01.25;02.01.25;A99\r\nZ09;neu;DL3NEW;;;Z01\r\n");
    f.run().input = "in.txt";
    try {
      merge_pass(f.run(), staging_pass(f.run()).value());
    } catch (const RunQuit&) {
      close_after_quit(f.run());
      return true;
    }
    f.end_run();
    return false;
  }

  RunFixture f;  // no answers: a fault that is not settled quietly ends the run (Quit)
};

std::string le16(uint32_t v) {
  std::string s(2, '\0');
  dbf::put_le16(s.data(), v);
  return s;
}
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  dbf::put_le32(s.data(), v);
  return s;
}

// dok.ntx of another table with these DOKs, in place of ours.
void foreign_index(DamagedTable& t, const std::vector<std::string>& doks) {
  auto disk = make_native_file_system(t.f.dir().string());
  make_table(*disk, "oth", doks);
  t.put("dok.ntx", t.get("oth.ntx"));
  for (const char* ext : {".dbf", ".dbt", ".ntx"})
    stdfs::remove(t.f.dir() / ("oth" + std::string(ext)));
}

// Swaps the record numbers of two keys in dok.ntx (both in its one leaf).
void swap_records(DamagedTable& t, const std::string& a, const std::string& b) {
  std::string ntx = t.get("dok.ntx");
  const size_t pa = ntx.find(a, 1024) - 4, pb = ntx.find(b, 1024) - 4;
  const std::string ra = ntx.substr(pa, 4);
  ntx.replace(pa, 4, ntx.substr(pb, 4));
  ntx.replace(pb, 4, ra);
  t.put("dok.ntx", ntx);
}

TEST(DamagedTables, ImportStopsWithTheCorruptionFaultAndWritesNothing) {
  const size_t rec3 = kHeaderLength + 2 * kRecordLength;
  struct Case {
    const char* name;
    std::function<void(DamagedTable&)> damage;
    const char* file;  // the file the fault names
    // Found by the check before anything is made or erased; otherwise by the merge, before it
    // writes the record in question (memo damage, an entry with another record's key).
    bool at_start = true;
  } cases[] = {
      // dok.dbf whose header does not add up
      {"field 0 wide",
       [](DamagedTable& t) { t.set("dok.dbf", 32 + 32 + 16, std::string(1, '\0')); }, "dok.dbf"},
      {"field 255 wide, record length disagrees",
       [](DamagedTable& t) { t.set("dok.dbf", 32 + 5 * 32 + 16, "\xFF"); }, "dok.dbf"},
      {"record length in the header disagrees",
       [](DamagedTable& t) { t.set("dok.dbf", 10, le16(kRecordLength + 1)); }, "dok.dbf"},
      {"header length without room for the terminator",
       [](DamagedTable& t) { t.set("dok.dbf", 8, le16(kTerminatorAt)); }, "dok.dbf"},
      {"terminator byte gone", [](DamagedTable& t) { t.set("dok.dbf", kTerminatorAt, " "); },
       "dok.dbf"},
      {"header length reaching into the records",
       [](DamagedTable& t) { t.set("dok.dbf", 8, le16(kHeaderLength + 32)); }, "dok.dbf"},
      {"header length past the end of the file",
       [](DamagedTable& t) { t.set("dok.dbf", 8, le16(0x7FFF)); }, "dok.dbf"},
      {"file shorter than its header", [](DamagedTable& t) { t.cut("dok.dbf", kHeaderLength - 1); },
       "dok.dbf"},
      {"file cut in the middle of a record",
       [](DamagedTable& t) { t.cut("dok.dbf", kHeaderLength + 2 * kRecordLength + 40); },
       "dok.dbf"},
      {"file a whole record short of the header's count",
       [](DamagedTable& t) { t.cut("dok.dbf", kHeaderLength + 2 * kRecordLength); }, "dok.dbf"},
      // dok.dbt memos that cannot be trusted
      {"memo pointer past the end of dok.dbt",
       [&](DamagedTable& t) { t.set("dok.dbf", rec3 + kMemoOffset, "        99"); }, "dok.dbt",
       false},
      {"memo without its end mark", [](DamagedTable& t) { t.cut("dok.dbt", 3 * 512 + 3); },
       "dok.dbt", false},
      {"memo longer than the bound",
       [](DamagedTable& t) {
         t.put("dok.dbt", t.get("dok.dbt").substr(0, 3 * 512 + 3) +
                              std::string(dbt::kMaxMemoLength, 'z') + "\x1A\x1A");
       },
       "dok.dbt", false},
      // dok.ntx that does not belong to the table
      {"index of another table",
       [](DamagedTable& t) {
         foreign_index(t, {"C03", "A01", "B02"});
       },
       "dok.ntx", false},
      {"index naming a record the table lacks",
       [](DamagedTable& t) {
         foreign_index(t, {"A01", "B02", "X00", "C03"});
       },
       "dok.ntx"},
      {"index with two records swapped", [](DamagedTable& t) { swap_records(t, "DA01", "DC03"); },
       "dok.ntx", false},
      // found before the first write, though the first announcement (C03) is a sound match
      {"index with an entry past the records, behind the first match",
       [](DamagedTable& t) {
         foreign_index(t, {"A01", "B02", "C03", "Z09"});
       },
       "dok.ntx"},
      {"index with an entry missing",
       [](DamagedTable& t) {
         foreign_index(t, {"A01", "B02"});
       },
       "dok.ntx"},
      {"index padded by part of a page",
       [](DamagedTable& t) { t.put("dok.ntx", t.get("dok.ntx") + std::string(100, '\0')); },
       "dok.ntx"},
      {"index cut within a page",
       [](DamagedTable& t) { t.cut("dok.ntx", t.get("dok.ntx").size() - 100); }, "dok.ntx"},
      {"index root past the end of the file",
       [](DamagedTable& t) { t.set("dok.ntx", 4, le32(64 * 1024)); }, "dok.ntx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedTable t;
    c.damage(t);
    const std::map<std::string, std::string> before = t.files();
    EXPECT_TRUE(t.import()) << "the run went on";
    const std::vector<Fault>& faults = t.f.faults().faults;
    if (faults.empty()) {
      ADD_FAILURE() << "no fault";
      continue;
    }
    const Fault& last = faults.back();  // the one the run stopped on
    EXPECT_EQ(fault_message(last).substr(0, 19), "Error DBFNTX/1012  ");
    EXPECT_EQ(last.gen_code, gen::kCorruption);
    EXPECT_EQ(last.file_name, c.file);
    if (std::string(c.file) == "dok.ntx") {
      EXPECT_NE(last.description.find("doktool reindex dok"), std::string::npos);
    }
    // The error box breaks its lines at ";": a description must read as one sentence there.
    EXPECT_EQ(last.description.find(';'), std::string::npos) << last.description;
    const std::map<std::string, std::string> after = t.files();
    for (const char* n : {"dok.dbf", "dok.dbt", "dok.ntx"}) {
      EXPECT_TRUE(after.count(n) && before.count(n) && after.at(n) == before.at(n))
          << n << " changed";
    }
    if (c.at_start) {
      EXPECT_EQ(t.f.read_file("vestrin.log"), kPreviousLog);
      EXPECT_FALSE(t.f.exists("tempsatz.dbf"));
      EXPECT_FALSE(t.f.exists("tempdok.dbf"));
    }
  }
}

TEST(DamagedTables, PaddedHeadersAndMissingEndMarksAreNoDamage) {
  // A writer that leaves a 263-byte area after the terminator, a file without its end mark:
  // both import as usual.
  struct Case {
    const char* name;
    std::function<void(DamagedTable&)> change;
  } cases[] = {
      {"263 bytes after the terminator",
       [](DamagedTable& t) {
         std::string b = t.get("dok.dbf");
         b.replace(kTerminatorAt, 2, "\x0D" + std::string(263, '\0'));
         b.replace(8, 2, le16(kTerminatorAt + 1 + 263));
         t.put("dok.dbf", b);
       }},
      {"no end mark", [](DamagedTable& t) { t.cut("dok.dbf", kHeaderLength + 3 * kRecordLength); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedTable t;
    c.change(t);
    EXPECT_FALSE(t.import());
    EXPECT_EQ(t.f.run().counts.added, 1);
    EXPECT_EQ(t.f.run().counts.memos, 1);
    auto disk = make_native_file_system(t.f.dir().string());
    ScriptedFaultHandler faults;
    TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 1}; }};
    auto table = DbfTable::open(env, "dok");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->record_count(), 4u);
    table->go_to(4);
    EXPECT_EQ(table->get(static_cast<size_t>(table->field_index("DOK"))).as_text(), "Z09  ");
  }
}

TEST(DamagedTables, MemosPastTheNextFreeBlockAreNeverOverwritten) {
  DamagedTable t;
  t.set("dok.dbt", 0, le32(2));  // says block 2 is free, but blocks 2 and 3 hold memos
  const std::string old = t.get("dok.dbt");
  EXPECT_FALSE(t.import());
  const std::string now = t.get("dok.dbt");
  EXPECT_EQ(now.substr(4, old.size() - 4), old.substr(4)) << "a memo in use was overwritten";
  EXPECT_EQ(now.substr(4 * 512, 4), "alt\r");  // C03's memo with its new line, behind the rest
  EXPECT_EQ(dbf::get_le32(now.data()), 6u);    // C03's in block 4, Z09's in block 5
}

TEST(DamagedTables, TwoTablesDifferingInCaseKeepTheirOwnFiles) {
  // Ours in lower case without its index; another table's set in upper case beside it.
  DamagedTable t;
  {
    auto disk = make_native_file_system(t.f.dir().string());
    make_table(*disk, "oth", {"C03", "X00"});
  }
  stdfs::remove(t.f.dir() / "dok.ntx");
  for (const char* ext : {"dbf", "dbt", "ntx"}) {
    stdfs::rename(t.f.dir() / ("oth." + std::string(ext)),
                  t.f.dir() / ("DOK." + cp858::upper(ext)));
  }
  const std::map<std::string, std::string> before = t.files();
  EXPECT_FALSE(t.import());
  EXPECT_EQ(t.f.run().counts.found, 1);
  EXPECT_EQ(t.f.run().counts.added, 1);
  for (const char* n : {"DOK.DBF", "DOK.DBT", "DOK.NTX"}) {
    EXPECT_TRUE(t.files().at(n) == before.at(n)) << n << " changed";
  }
  ASSERT_TRUE(stdfs::exists(t.f.dir() / "dok.ntx"));
  auto disk = make_native_file_system(t.f.dir().string());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  auto table = DbfTable::open(env, "dok");
  ASSERT_NE(table, nullptr);
  const NtxCheckReport rep =
      check_ntx(*disk, "dok", table->fields(), table->record_count(),
                [&](uint32_t n, std::string* image) { return table->read_record(n, image); });
  EXPECT_TRUE(rep.problems.empty()) << rep.problems.front();
  EXPECT_EQ(rep.keys, 4u);
}

}  // namespace
}  // namespace dok
