// NOTE FROM THE LEAD to the engineer on the safety task: read /work/brief_common.md now (binding rules 1/2/5 on confidentiality, no spec mentions in code, lean tests; timebox; report form), then delete this line; never commit it.
// A whole run (staging, merge, summary) with the n-th file operation failing, for n = 1, 2, ...
// until a run meets no injected fault. Each faulty run ends in Quit; afterwards the tables are
// closed, and the DOK table must still open with every record it held before, unchanged where
// the run had not yet reached it.
#include <gtest/gtest.h>

#include "app/run_fixture.h"
#include "tables/dbf.h"
#include "tables/ntx.h"

namespace dok {
namespace {

void make_table(FileSystem& disk) {
  ScriptedFaultHandler faults;
  TableEnv env{disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  WorkAreas areas(env);
  FieldList fields{
      {"LKZ", 'C', 1, 0, 0},     {"DOK", 'C', 5, 0, 0},      {"ORTVERBAND", 'C', 20, 0, 0},
      {"DOK_VON", 'D', 8, 0, 0}, {"DOK_BIS", 'D', 8, 0, 0},  {"CALLSIGNS", 'C', 30, 0, 0},
      {"SO_DOK", 'L', 1, 0, 0},  {"DOK_DXCC", 'C', 3, 0, 0}, {"DOK_MEMO", 'M', 10, 0, 0}};
  for (auto& f : fields) ASSERT_TRUE(dbf::normalise_field(&f));
  areas.select(3);
  ASSERT_TRUE(areas.create("dok", fields));
  for (const char* dok : {"A01", "B02", "C03"}) {
    areas.current().append_blank();
    areas.current().put("LKZ", Value::text("D"));
    areas.current().put("DOK", Value::text(dok));
    areas.current().put("CALLSIGNS", Value::text(std::string(dok) + ":DL1OLD"));
    areas.current().put("DOK_MEMO", Value::text("alt"));
  }
  areas.close_all();
}

// The DOKs of the table with their CALLSIGNS, as a fresh reader sees them.
std::vector<std::string> read_back(const std::filesystem::path& dir, bool check_index) {
  auto disk = make_posix_file_system(dir.string());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  auto table = DbfTable::open(env, "dok");
  std::vector<std::string> out;
  if (!table) return out;
  for (uint32_t n = 1; n <= table->record_count(); ++n) {
    table->go_to(n);
    out.push_back(table->get(static_cast<size_t>(table->field_index("DOK"))).as_text() + "|" +
                  table->get(static_cast<size_t>(table->field_index("CALLSIGNS"))).as_text());
  }
  if (check_index) {
    const NtxCheckReport rep =
        check_ntx(*disk, "dok", table->fields(), table->record_count(),
                  [&](uint32_t n, std::string* image) { return table->read_record(n, image); });
    EXPECT_TRUE(rep.problems.empty()) << rep.problems.front();
  }
  EXPECT_TRUE(faults.faults.empty());
  return out;
}

TEST(FaultLoop, EveryFileOperationFailingInTurnLosesNothing) {
  int n = 1;
  for (;; ++n) {
    RunFixture f;  // no answers: every fault that isn't settled quietly ends in Quit
    {
      auto disk = make_posix_file_system(f.dir().string());
      make_table(*disk);
    }
    f.write_file("in.txt", "A01;x;DL2NEW;01.01.25;02.01.25;A99\r\nZ09;neu;DL3NEW;;;Z01\r\n");
    f.state().set("IMPDAT", StateValue::text("in.txt"));
    f.term().type({'x'});
    f.fs().reset_counters();
    f.fs().fail_operation(n, os::kGeneralFailure);
    bool quit = false;
    try {
      staging_pass(f.run());
      merge_pass(f.run());
      run_summary(f.run());
    } catch (const RunQuit&) {
      quit = true;
      for (int i = 0; i < 3; ++i) {
        try {
          f.areas().close_all();
          break;
        } catch (const RunQuit&) {
        }
      }
    }
    const bool injected = f.fs().operations() >= n;
    f.fs().clear_faults();
    const auto rows = read_back(f.dir(), !injected);
    ASSERT_GE(rows.size(), 3u) << "operation " << n;
    // The records that were there stay, each with its old call signs at least.
    for (size_t i = 0; i < 3; ++i) {
      const std::string dok =
          std::string(1, static_cast<char>('A' + i)) + "0" + std::to_string(i + 1);
      EXPECT_EQ(rows[i].substr(0, 3), dok) << "operation " << n;
      EXPECT_NE(rows[i].find(dok + ":DL1OLD"), std::string::npos) << "operation " << n;
    }
    if (!injected) {
      EXPECT_FALSE(quit);
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(rows[0], "A01  |A01:DL1OLD A99:DL2NEW" + std::string(9, ' '));
      EXPECT_EQ(rows[3].substr(0, 6), "Z09  |");
      break;
    }
  }
  EXPECT_GT(n, 20) << "the loop went through the run's operations";
}

}  // namespace
}  // namespace dok
