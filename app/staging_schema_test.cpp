#include "app/staging_schema.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/line_check.h"
#include "fs/native_file_system.h"
#include "tables/dates.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

auto as_tuple(const Announcement& a) {
  return std::tie(a.dok, a.occasion, a.call, a.first_day, a.last_day, a.second_dok);
}

// A sound line's announcement is the same whether it is made of the line's fields or of what
// tempdok holds for them (the texts padded to the field widths): the merge, which reads tempdok,
// takes what the line check judged.
TEST(StagingSchema, TheStagedRecordGivesTheLinesAnnouncement) {
  struct Case {
    const char* line;
    Announcement expected;
  };
  const int32_t day = day_number(2025, 6, 1);
  const Case cases[] = {
      {"A01;Fest;DL1AAA;;;B05", {"A01", "Fest", "DL1AAA", 0, 0, "B05"}},
      {"  a01 ; Fest mit \x84  ;\tdl1aaa ;01.06.2025;01.06.2025; b05  ",
       {"A01", "Fest mit \x84", "DL1AAA", day, day, "B05"}},
      {"\"x\x84\";\" a;b \";q9xyz;2025-06-01;;", {"X\x8E", "a;b", "Q9XYZ", day, 0, ""}},
  };
  const testing::TempDir dir("dok-staging-schema-");
  auto disk = make_native_file_system(dir.str());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2025, 1, 2}; }};
  WorkAreas areas(env);
  create_scratch_table(areas, kStagingTable, kStagedFields);
  ASSERT_TRUE(areas.open(kStagingTable));
  StagedRecord record(areas.current());
  DateSettings dates;
  dates.set_century(true);
  dates.set_picture("dd.mm.yyyy");
  for (const Case& c : cases) {
    LineFields fields;
    ASSERT_TRUE(check_line(c.line, LineLimits{}, dates, false, &fields)) << c.line;
    EXPECT_EQ(as_tuple(announcement_of(fields)), as_tuple(c.expected)) << c.line;
    record.append(fields);
    const LineFieldsView staged = record.read();
    EXPECT_EQ(staged.dok.size(), static_cast<size_t>(kStagedDok.width)) << c.line;
    EXPECT_EQ(as_tuple(announcement_of(staged)), as_tuple(c.expected)) << c.line;
  }
  EXPECT_TRUE(faults.faults.empty());
  areas.close_all();
}

}  // namespace
}  // namespace dok
