#include <gtest/gtest.h>

#include "app/run_fixture.h"

namespace dok {
namespace {

struct Staged {
  std::string dok, anlass, calls;
  int32_t from, to;
  std::string b_dok;
};

std::vector<Staged> read_tempdok(RunFixture& f) {
  std::vector<Staged> out;
  WorkAreas& wa = f.areas();
  wa.select(1);
  EXPECT_TRUE(wa.open("tempdok"));
  WorkArea& a = wa.current();
  for (a.go_top(); !a.eof(); a.skip(1)) {
    out.push_back({a.get("IMP_DOK").as_text(), a.get("IMP_ANLASS").as_text(),
                   a.get("IMP_CALLS").as_text(), a.get("IMP_F_DATE").as_date(),
                   a.get("IMP_T_DATE").as_date(), a.get("IMP_B_DOK").as_text()});
  }
  wa.close(1);
  return out;
}

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(StagingPass, ChosenNameInOurCodePageOpensTheFileOnDisk) {
  RunFixture f;
  f.write_file("Gr\xC3\xBC\xC3\x9F" "e.csv", "A01;x;Q9XYZ;;;B05\r\n");  // "Grüße.csv" as stored
  f.state().set("IMPDAT", StateValue::text("Gr\x81\xE1" "e.csv"));          // as the chooser gives it
  staging_pass(f.run());
  EXPECT_TRUE(f.faults().faults.empty());
  EXPECT_EQ(read_tempdok(f).size(), 1u);
}

TEST(StagingPass, LinesBecomeRecords) {
  RunFixture f;
  f.write_file("ann.txt",
               "A01;Fest mit \xE4;Q9XYZ;01.03.2020;31.12.2020;B05\r\n"
               "A01;Text;Q9XYZ\r\n"
               "no semicolon at all\r\n"
               " A01 ;x;y;01.03.20;01.03.99;z;extra\r\n"
               "\r\n"
               "x;y;z;31.02.2020;garbage;" +
                   std::string(300, 'w') + "\r\n");
  f.write_file("vestrin.log", "old log\r\n");
  f.state().set("IMPDAT", StateValue::text("ann.txt"));
  staging_pass(f.run());

  EXPECT_FALSE(f.exists("tempsatz.dbf"));
  EXPECT_FALSE(f.exists("strukt.dbf"));
  EXPECT_FALSE(f.exists("vestrin.log"));
  EXPECT_TRUE(f.faults().faults.empty());
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(f.areas().area(n).in_use()) << n;

  const auto r = read_tempdok(f);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].dok, pad("A01", 20));
  EXPECT_EQ(r[0].anlass, pad("Fest mit \x84", 100));  // Windows ä became the code-page byte
  EXPECT_EQ(r[0].calls, pad("Q9XYZ", 15));
  EXPECT_EQ(r[0].from, day_number(2020, 3, 1));
  EXPECT_EQ(r[0].to, day_number(2020, 12, 31));
  EXPECT_EQ(r[0].b_dok, pad("B05", 10));

  EXPECT_EQ(r[1].dok, pad("A01", 20));
  EXPECT_EQ(r[1].anlass, pad("Text", 100));
  EXPECT_EQ(r[1].calls, pad("", 15));
  EXPECT_EQ(r[1].from, 0);
  EXPECT_EQ(r[1].b_dok, pad("Q9XYZ", 10));

  EXPECT_EQ(r[2].dok, pad("", 20));
  EXPECT_EQ(r[2].b_dok, "no semicol");

  EXPECT_EQ(r[3].dok, pad(" A01 ", 20));  // blanks stay at this stage
  EXPECT_EQ(r[3].from, day_number(2020, 3, 1));
  EXPECT_EQ(r[3].to, day_number(1999, 3, 1));
  EXPECT_EQ(r[3].b_dok, pad("z;extra", 10));

  EXPECT_EQ(r[4].dok, pad("", 20));
  EXPECT_EQ(r[4].from, 0);
  EXPECT_EQ(r[4].b_dok, pad("", 10));

  EXPECT_EQ(r[5].from, 0);  // 31.02. is no day
  EXPECT_EQ(r[5].to, 0);
  EXPECT_EQ(r[5].b_dok, std::string(10, 'w'));
}

TEST(StagingPass, MissingInputFile) {
  // Default: nothing loaded, an empty tempdok; the old log is gone all the same.
  RunFixture f({FaultAnswer::kDefault});
  f.write_file("vestrin.log", "old\r\n");
  f.state().set("IMPDAT", StateValue::text("nothere"));
  staging_pass(f.run());
  ASSERT_EQ(f.faults().faults.size(), 1u);
  EXPECT_EQ(f.faults().faults[0].gen_code, gen::kOpen);
  EXPECT_EQ(f.faults().faults[0].os_code, os::kFileNotFound);
  EXPECT_EQ(f.faults().faults[0].file_name, "nothere.txt");
  EXPECT_TRUE(read_tempdok(f).empty());
  EXPECT_FALSE(f.exists("vestrin.log"));

  // Quit: both scratch tables exist, the log of the previous run is still there.
  RunFixture q;
  q.write_file("vestrin.log", "old\r\n");
  q.state().set("IMPDAT", StateValue::text("nothere.csv"));
  EXPECT_THROW(staging_pass(q.run()), RunQuit);
  q.areas().close_all();
  EXPECT_TRUE(q.exists("tempsatz.dbf"));
  EXPECT_TRUE(q.exists("tempdok.dbf"));
  EXPECT_EQ(q.read_file("vestrin.log"), "old\r\n");
}

TEST(StagingPass, InputHeldByAnotherProgramLoadsNothingQuietly) {
  RunFixture f;
  f.write_file("ann.txt", "A01;x;Q9XYZ;;;B05\r\n");
  f.fs().refuse_open("ann.txt", 0, os::kSharingViolation);
  f.state().set("IMPDAT", StateValue::text("ann.txt"));
  staging_pass(f.run());
  ASSERT_EQ(f.faults().faults.size(), 1u);  // settled without asking: no answer was scripted
  EXPECT_TRUE(read_tempdok(f).empty());
}

TEST(StagingPass, GarbageAndLongLines) {
  // Binary bytes, NULs, a line of a megabyte: one record per line, nothing beyond the widths.
  RunFixture f;
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
  bytes += "\r\n" + std::string(1 << 20, ';') + "\n" + std::string("A\0B;\0;;;;\0\0", 11) + "\n";
  f.write_file("junk.bin", bytes);
  f.state().set("IMPDAT", StateValue::text("junk.bin"));
  staging_pass(f.run());
  const auto r = read_tempdok(f);
  EXPECT_GE(r.size(), 3u);
  for (const auto& rec : r) {
    EXPECT_EQ(rec.dok.size(), 20u);
    EXPECT_EQ(rec.b_dok.size(), 10u);
  }
  EXPECT_EQ(r.back().dok, pad(std::string("A\0B", 3), 20));
  EXPECT_EQ(r.back().b_dok, pad(std::string("\0\0", 2), 10));
}

}  // namespace
}  // namespace dok
