// The helpers every other test stands on: if the process runner lost output or the fixture
// wrote other fields than asked, tests elsewhere would pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fs/native_file_system.h"
#include "tables/dbf.h"
#include "tables/ntx.h"
#include "tables/table_env.h"
#include "testing/crash_file_system.h"
#include "testing/dok_table.h"
#include "testing/process.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok::testing {
namespace {

namespace stdfs = std::filesystem;

#ifndef _WIN32
TEST(RunProcess, OutputsExitCodesAndPlaces) {
  const TempDir dir("dok-process-");
  const std::string big(200000, 'x');  // more than a pipe holds, on both outputs
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    ProcessOptions options;
    ProcessResult expected;
  } cases[] = {
      {"outputs apart", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, {3, "out\n", "err\n"}},
      {"outputs merged",
       {"sh", "-c", "echo out; echo err >&2"},
       {.merge_stderr = true},
       {0, "out\nerr\n", ""}},
      {"both outputs larger than a pipe",
       {"sh", "-c", "printf %200000s | tr ' ' x; printf %200000s | tr ' ' x >&2"},
       {},
       {0, big, big}},
      {"directory",
       {"pwd", "-P"},
       {.cwd = dir.str()},
       {0, stdfs::canonical(dir.path()).string() + "\n", ""}},
      {"no input", {"cat"}, {}, {0, "", ""}},
      {"killed by a signal", {"sh", "-c", "kill -9 $$"}, {}, {-1, "", ""}},
      {"no such program", {"dok-no-such-program"}, {}, {-1, "", ""}},
      {"session of its own",
       {"sh", "-c", "test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$"},
       {.new_session = true},
       {0, "", ""}},
      {"no session of its own",
       {"sh", "-c", "test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$"},
       {},
       {1, "", ""}},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(c.argv, c.options);
    EXPECT_EQ(r.status, c.expected.status) << c.name;
    EXPECT_EQ(r.out, c.expected.out) << c.name;
    EXPECT_EQ(r.err, c.expected.err) << c.name;
  }
  EXPECT_EQ(run_shell("echo " + shell_quote("it's $HOME; `x`")).out, "it's $HOME; `x`\n");
}
#endif

TEST(TempDirTest, FreshEmptyAndGoneWithReadOnlyEntries) {
  stdfs::path kept;
  const TempDir outside("dok-outside-");
  ASSERT_TRUE(write_file(outside / "target", "keep"));
  {
    const TempDir a("dok-temp-"), b("dok-temp-");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(stdfs::is_directory(a.path()));
    EXPECT_TRUE(stdfs::is_empty(a.path()));
    ASSERT_TRUE(write_file(a / "\xc3\xa4rger.txt", "bytes"));  // UTF-8 name
    EXPECT_EQ(read_file(a.path() / utf8_path("\xc3\xa4rger.txt")), "bytes");
    stdfs::create_directory(a / "sub");
    ASSERT_TRUE(write_file(a / "sub/ro.dbf", "x"));
    stdfs::permissions(a / "sub/ro.dbf", stdfs::perms::owner_write, stdfs::perm_options::remove);
#ifndef _WIN32  // a read-only folder, and a link that must not be followed
    stdfs::permissions(a / "sub", stdfs::perms::owner_write, stdfs::perm_options::remove);
    stdfs::create_symlink(outside / "target", a / "link");
    stdfs::permissions(outside / "target", stdfs::perms::owner_write, stdfs::perm_options::remove);
#endif
    kept = a.path();
  }
  EXPECT_FALSE(stdfs::exists(kept));
  EXPECT_EQ(read_file(outside / "target"), "keep");
#ifndef _WIN32
  EXPECT_EQ(stdfs::status(outside / "target").permissions() & stdfs::perms::owner_write,
            stdfs::perms::none);
#endif
}

TEST(MakeDokTable, WritesTheFieldsAsked) {
  const TempDir dir("dok-table-");
  auto disk = make_native_file_system(dir.str());
  DokTable spec{.widths = {.dok = 6, .ortverband = 12, .callsigns = 9, .dok_dxcc = 2},
                .more_fields = {{"BEMERKUNG", 'C', 5, 0, 0}},
                .rows = {{.dok = "A01",
                          .ortverband = "Alpha",
                          .callsigns = "A01:DL1ABCDEFG",  // cut at 9
                          .dok_dxcc = "DL",
                          .memo = "eins\rzwei",
                          .so_dok = true,
                          .more = {{"BEMERKUNG", "note"}}},
                         {.lkz = "d", .dok = "b02", .deleted = true}},
                .with_index = true};
  ASSERT_EQ(make_dok_table(*disk, spec), "");

  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  auto t = DbfTable::open(env, "dok");
  ASSERT_NE(t, nullptr);
  std::vector<std::string> layout;
  for (const FieldDesc& f : t->fields())
    layout.push_back(f.name + " " + f.type + std::to_string(f.width));
  EXPECT_EQ(layout, (std::vector<std::string>{"LKZ C1", "DOK C6", "ORTVERBAND C12", "DOK_VON D8",
                                              "DOK_BIS D8", "CALLSIGNS C9", "SO_DOK L1",
                                              "DOK_DXCC C2", "DOK_MEMO M10", "BEMERKUNG C5"}));
  ASSERT_EQ(t->record_count(), 2u);
  t->go_to(1);
  std::vector<std::string> first;
  for (size_t i = 0; i < t->fields().size(); ++i) {
    const Value v = t->get(i);
    first.push_back(v.is_logical() ? (v.as_logical() ? "T" : "F") : v.is_text() ? v.as_text() : "");
  }
  EXPECT_EQ(first, (std::vector<std::string>{"D", "A01   ", "Alpha       ", "", "", "A01:DL1AB",
                                             "T", "DL", "eins\rzwei", "note "}));
  EXPECT_FALSE(t->deleted());
  t->go_to(2);
  EXPECT_TRUE(t->deleted());
  EXPECT_FALSE(t->get(6).as_logical());
  RecordReader read = [&](uint32_t n, std::string* image) { return t->read_record(n, image); };
  const NtxCheckReport index = check_ntx(*disk, "dok", t->fields(), t->record_count(), read);
  EXPECT_TRUE(index.problems.empty()) << index.problems.front();
  EXPECT_EQ(index.keys, 2u);
  EXPECT_TRUE(faults.faults.empty());

  // A field the table does not have: the fault's message, not a table that looks made.
  spec.rows[0].more = {{"NOSUCH", "x"}};
  EXPECT_NE(make_dok_table(*disk, spec), "");
}

// A power failure keeps what was synced; of what came after, the pattern decides.
TEST(CrashFileSystemTest, APowerFailureKeepsWhatWasSyncedAndOfTheRestWhatThePatternSays) {
  const std::string before(2048, 'a');
  const auto run = [&](CrashFileSystem::Loss loss, uint32_t seed) {
    CrashFileSystem fs;
    fs.files()["t"] = before;
    fs.power_failure(loss, seed);
    std::unique_ptr<File> f;
    EXPECT_EQ(fs.open("t", OpenMode::kExclusiveReadWrite, &f), os::kOk);
    EXPECT_EQ(f->write_at(0, std::string(600, 'b').data(), 600), os::kOk);
    EXPECT_EQ(f->flush(), os::kOk);                                             // synced: b x 600
    EXPECT_EQ(f->write_at(100, std::string(1500, 'c').data(), 1500), os::kOk);  // 100..1600
    EXPECT_EQ(f->write_at(2048, std::string(10, 'd').data(), 10), os::kOk);     // grows it
    fs.crash_after(1);
    std::unique_ptr<File> g;
    EXPECT_EQ(fs.create("u", &g), os::kOk);  // the crash point
    EXPECT_EQ(fs.syncs(), 1);
    return fs.disk_after_crash();
  };
  const std::string synced = std::string(600, 'b') + std::string(1448, 'a');
  std::string all = synced;
  all.replace(100, 1500, std::string(1500, 'c'));
  all += std::string(10, 'd');
  EXPECT_EQ(run(CrashFileSystem::Loss::kKill, 0).at("t"), all);
  EXPECT_EQ(run(CrashFileSystem::Loss::kAllUnsynced, 0).at("t"), synced);
  EXPECT_EQ(run(CrashFileSystem::Loss::kAllUnsynced, 0).at("u"), "");  // made, nothing synced

  // Random patterns: each unsynced write lost, kept, or kept up to a sector boundary.
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    const std::string t = run(CrashFileSystem::Loss::kRandom, seed).at("t");
    seen.insert(t);
    ASSERT_TRUE(t.size() == synced.size() || t.size() == all.size()) << seed;  // d lost or kept
    if (t.size() == all.size()) {
      EXPECT_EQ(t.substr(2048), std::string(10, 'd')) << seed;
    }
    const size_t c_end = t.find_last_of('c');
    if (c_end != std::string::npos) {  // the c run begins at 100 and ends at a sector or at 1600
      EXPECT_EQ(t.substr(100, c_end - 99), std::string(c_end - 99, 'c')) << seed;
      EXPECT_TRUE(c_end + 1 == 1600 || (c_end + 1) % 512 == 0) << seed << " " << c_end;
    }
    EXPECT_EQ(t.substr(0, 100), std::string(100, 'b')) << seed;  // synced bytes always stay
  }
  EXPECT_GE(seen.size(), 4u) << "the patterns differ";
  EXPECT_TRUE(seen.count(synced) && seen.count(all)) << "lost and kept both occur";
}

}  // namespace
}  // namespace dok::testing
