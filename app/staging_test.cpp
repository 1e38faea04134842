#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "console/keys.h"
#include "tables/create_dbf.h"
#include "testing/run_fixture.h"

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
  f.write_file(
      "Gr\xC3\xBC\xC3\x9F"
      "e.csv",
      "A01;x;Q9XYZ;;;B05\r\n");  // "Grüße.csv" as stored
  f.state().set("IMPDAT", StateValue::text("Gr\x81\xE1"
                                           "e.csv"));  // as the chooser gives it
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

  // Quit: the input is opened before anything is made, so nothing is; the old log stays.
  RunFixture q;
  q.write_file("vestrin.log", "old\r\n");
  q.state().set("IMPDAT", StateValue::text("nothere.csv"));
  EXPECT_THROW(staging_pass(q.run()), RunQuit);
  q.areas().close_all();
  EXPECT_FALSE(q.exists("tempsatz.dbf"));
  EXPECT_FALSE(q.exists("tempdok.dbf"));
  EXPECT_EQ(q.read_file("vestrin.log"), "old\r\n");
}

TEST(StagingPass, InputThatCannotBeReadIsAFaultTheUserSees) {
  // Held by another program or not readable: the open fault is shown (no quiet default), Default
  // then loads nothing, Quit leaves nothing made. (Read faults: tables/sdf_test.cpp.)
  const std::string two_lines = "A01;x;Q9XYZ;;;B05\r\nA02;y;Q9XYZ;;;B05\r\n";
  {
    RunFixture f({FaultAnswer::kDefault});
    f.write_file("ann.txt", two_lines);
    f.fs().refuse_open("ann.txt", 0, os::kSharingViolation);
    f.state().set("IMPDAT", StateValue::text("ann.txt"));
    staging_pass(f.run());
    ASSERT_EQ(f.faults().faults.size(), 1u);
    EXPECT_EQ(f.faults().faults[0].gen_code, gen::kOpen);
    EXPECT_EQ(f.faults().faults[0].os_code, os::kSharingViolation);
    EXPECT_TRUE(read_tempdok(f).empty());
  }
  {
    RunFixture q;  // Quit: nothing made
    q.write_file("ann.txt", two_lines);
    q.write_file("vestrin.log", "old\r\n");
    q.fs().refuse_open("ann.txt", 0, os::kSharingViolation);
    q.state().set("IMPDAT", StateValue::text("ann.txt"));
    EXPECT_THROW(staging_pass(q.run()), RunQuit);
    q.areas().close_all();
    EXPECT_FALSE(q.exists("tempsatz.dbf"));
    EXPECT_FALSE(q.exists("tempdok.dbf"));
    EXPECT_EQ(q.read_file("vestrin.log"), "old\r\n");
  }
}

TEST(StagingPass, OnlyWhatTheListOffersIsRead) {
  // "ann" is listed; the ".txt" rule must not reach a twin the list never showed.
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make_twin;
  } cases[] = {
      {"link to a device",
       [](const auto& d) { std::filesystem::create_symlink("/dev/zero", d / "ann.txt"); }},
      {"link outside",
       [](const auto& d) { std::filesystem::create_symlink("/etc/passwd", d / "ann.txt"); }},
      {"FIFO", [](const auto& d) { ASSERT_EQ(::mkfifo((d / "ann.txt").c_str(), 0644), 0); }},
      {"directory", [](const auto& d) { std::filesystem::create_directory(d / "ann.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;  // Quit
    f.write_file("ann", "A01;x;Q9XYZ;;;B05\r\n");
    f.write_file("vestrin.log", "old\r\n");
    c.make_twin(f.dir());
    f.state().set("IMPDAT", StateValue::text("ann"));
    EXPECT_THROW(staging_pass(f.run()), RunQuit);
    ASSERT_EQ(f.faults().faults.size(), 1u);
    EXPECT_EQ(f.faults().faults[0].gen_code, gen::kOpen);
    EXPECT_EQ(f.faults().faults[0].file_name, "ann.txt");
    EXPECT_EQ(f.faults().faults[0].os_code, os::kNotARegularFile);
    EXPECT_FALSE(f.exists("tempsatz.dbf"));
    EXPECT_FALSE(f.exists("tempdok.dbf"));
    EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");
  }
  RunFixture ok;  // a plain twin is what the list shows
  ok.write_file("ann", "junk");
  ok.write_file("ANN.TXT", "A01;x;Q9XYZ;;;B05\r\n");
  ok.state().set("IMPDAT", StateValue::text("ann"));
  staging_pass(ok.run());
  EXPECT_TRUE(ok.faults().faults.empty());
  EXPECT_EQ(read_tempdok(ok).size(), 1u);
}

TEST(StagingPass, NotAnAnnouncementsTextIsRefusedBeforeAnythingChanges) {
  std::string random;
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    x = x * 1103515245u + 12345u;
    random += static_cast<char>(x >> 24);
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the DOK table itself", ""},  // filled below from a real table
      {"random bytes", random},
      {"NUL in a line", std::string("A\0B;\0;;;;\0\0\n", 12)},
      {"a log, not announcements", "Debug: >Search for: x<\r\nRecords read : 3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    std::string name = "in.txt";
    if (c.bytes.empty()) {
      name = "dok.dbf";
      f.areas().select(1);
      CREATE_DBF(f.areas(), "dok", 2, {"DOK", "CALLSIGNS"}, {"C", "M"}, {6, 10});
      f.areas().close_all();
    } else {
      f.write_file(name, c.bytes);
    }
    f.write_file("vestrin.log", "old\r\n");
    const std::string before = f.read_file(name);
    f.state().set("IMPDAT", StateValue::text(name));
    f.term().type({key::kEnter});  // the key that closes the message
    EXPECT_THROW(staging_pass(f.run()), RunQuit);
    EXPECT_TRUE(f.faults().faults.empty());
    EXPECT_EQ(f.term().keys_left(), 0u);
    EXPECT_FALSE(f.exists("tempsatz.dbf"));
    EXPECT_FALSE(f.exists("tempdok.dbf"));
    EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");
    EXPECT_EQ(f.read_file(name), before);
  }
}

TEST(StagingPass, LongLinesAndSemicolonsOnly) {
  RunFixture f;
  f.write_file("long.txt", "A01;x;y;;;z\r\n" + std::string(1 << 20, ';') + "\n");
  f.state().set("IMPDAT", StateValue::text("long.txt"));
  staging_pass(f.run());
  const auto r = read_tempdok(f);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& rec : r) {
    EXPECT_EQ(rec.dok.size(), 20u);
    EXPECT_EQ(rec.b_dok.size(), 10u);
  }
  EXPECT_EQ(r.back().b_dok, std::string(10, ';'));
}

TEST(StagingPass, ALogThatCannotBeReplacedIsReported) {
  // Read-only: the user is told before anything is made; Default goes on and leaves it.
  RunFixture f({FaultAnswer::kDefault});
  f.write_file("ann.txt", "A01;x;Q9XYZ;;;B05\r\n");
  f.write_file("vestrin.log", "old\r\n");
  std::filesystem::permissions(f.dir() / "vestrin.log", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  f.state().set("IMPDAT", StateValue::text("ann.txt"));
  staging_pass(f.run());
  ASSERT_GE(f.faults().faults.size(), 1u);
  EXPECT_EQ(f.faults().faults[0].gen_code, gen::kWrite);
  EXPECT_EQ(f.faults().faults[0].file_name, "vestrin.log");
  EXPECT_EQ(f.faults().faults[0].os_code, os::kSharingViolation);
  EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");

  RunFixture q;  // Quit: nothing made
  q.write_file("ann.txt", "A01;x;Q9XYZ;;;B05\r\n");
  q.write_file("vestrin.log", "old\r\n");
  std::filesystem::permissions(q.dir() / "vestrin.log", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  q.state().set("IMPDAT", StateValue::text("ann.txt"));
  EXPECT_THROW(staging_pass(q.run()), RunQuit);
  q.areas().close_all();
  EXPECT_FALSE(q.exists("tempsatz.dbf"));
  EXPECT_FALSE(q.exists("tempdok.dbf"));
}

}  // namespace
}  // namespace dok
