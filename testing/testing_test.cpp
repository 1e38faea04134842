// The helpers every other test stands on: if the process runner lost output or the fixture
// wrote other fields than asked, tests elsewhere would pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
  EXPECT_EQ(run(CrashFileSystem::Loss::kAllUnsynced, 0).count("u"), 0u);  // name never synced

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

// The disk a power failure that loses everything unsynced leaves after `changes` ran on a disk of
// a (synced "A") and b (synced "B"). The crash point is a write to a file the cases leave alone.
CrashFileSystem::Files after_power_failure(const std::function<void(CrashFileSystem&)>& changes,
                                           CrashFileSystem::Loss loss, uint32_t seed = 0) {
  CrashFileSystem fs;
  fs.files() = {{"a", "A"}, {"b", "B"}, {"crash", ""}};
  fs.power_failure(loss, seed);
  changes(fs);
  std::unique_ptr<File> crash;
  EXPECT_EQ(fs.open("crash", OpenMode::kExclusiveReadWrite, &crash), os::kOk);
  fs.crash_after(1);
  EXPECT_EQ(crash->write_at(0, "x", 1), os::kOk);
  EXPECT_TRUE(fs.crashed());
  CrashFileSystem::Files disk = fs.disk_after_crash();
  disk.erase("crash");
  return disk;
}

void make_synced(CrashFileSystem& fs, const std::string& name, const std::string& bytes) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.create(name, &f), os::kOk);
  ASSERT_EQ(f->write_at(0, bytes.data(), bytes.size()), os::kOk);
  ASSERT_EQ(f->flush(), os::kOk);
}

// A name made, removed or moved is on the disk once its directory was synced after it, and not
// before, however well its bytes were synced: the directory goes back to its last sync.
TEST(CrashFileSystemTest, NamesSurviveAPowerFailureOnlyOnceTheirDirectoryWasSynced) {
  using Files = CrashFileSystem::Files;
  struct Case {
    const char* name;
    std::function<void(CrashFileSystem&)> changes;
    Files after;   // after a power failure
    Files killed;  // after a kill: every change is there
  } cases[] = {
      {"create",
       [](CrashFileSystem& fs) { make_synced(fs, "n", "N"); },
       {{"a", "A"}, {"b", "B"}},
       {{"a", "A"}, {"b", "B"}, {"n", "N"}}},
      {"create, synced",
       [](CrashFileSystem& fs) {
         make_synced(fs, "n", "N");
         ASSERT_EQ(fs.sync_directory(""), os::kOk);
       },
       {{"a", "A"}, {"b", "B"}, {"n", "N"}},
       {{"a", "A"}, {"b", "B"}, {"n", "N"}}},
      {"create, another directory synced",
       [](CrashFileSystem& fs) {
         make_synced(fs, "n", "N");
         ASSERT_EQ(fs.sync_directory("sub"), os::kOk);
       },
       {{"a", "A"}, {"b", "B"}},
       {{"a", "A"}, {"b", "B"}, {"n", "N"}}},
      {"erase: back with what it held at its last sync",
       [](CrashFileSystem& fs) {
         std::unique_ptr<File> f;
         ASSERT_EQ(fs.open("a", OpenMode::kExclusiveReadWrite, &f), os::kOk);
         ASSERT_EQ(f->write_at(1, "unsynced", 8), os::kOk);
         f.reset();
         ASSERT_EQ(fs.erase("a"), os::kOk);
       },
       {{"a", "A"}, {"b", "B"}},
       {{"b", "B"}}},
      {"erase, synced",
       [](CrashFileSystem& fs) {
         ASSERT_EQ(fs.erase("a"), os::kOk);
         ASSERT_EQ(fs.sync_directory(""), os::kOk);
       },
       {{"b", "B"}},
       {{"b", "B"}}},
      {"rename over another file: both back",
       [](CrashFileSystem& fs) { ASSERT_EQ(fs.rename("a", "b"), os::kOk); },
       {{"a", "A"}, {"b", "B"}},
       {{"b", "A"}}},
      {"rename over another file, synced",
       [](CrashFileSystem& fs) {
         ASSERT_EQ(fs.rename("a", "b"), os::kOk);
         ASSERT_EQ(fs.sync_directory(""), os::kOk);
       },
       {{"b", "A"}},
       {{"b", "A"}}},
      {"made, synced, renamed: the synced name keeps the bytes",
       [](CrashFileSystem& fs) {
         make_synced(fs, "n", "N");
         ASSERT_EQ(fs.sync_directory(""), os::kOk);
         ASSERT_EQ(fs.rename("n", "m"), os::kOk);
       },
       {{"a", "A"}, {"b", "B"}, {"n", "N"}},
       {{"a", "A"}, {"b", "B"}, {"m", "N"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(after_power_failure(c.changes, CrashFileSystem::Loss::kAllUnsynced), c.after)
        << c.name;
    EXPECT_EQ(after_power_failure(c.changes, CrashFileSystem::Loss::kKill), c.killed) << c.name;
  }

  // Randomly, the names keep the first so many changes in their order: a file made and then
  // renamed is under no name, the first or the second, never under both.
  std::set<std::vector<std::string>> seen;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    const Files disk = after_power_failure(
        [](CrashFileSystem& fs) {
          make_synced(fs, "n", "N");
          ASSERT_EQ(fs.rename("n", "m"), os::kOk);
          ASSERT_EQ(fs.erase("b"), os::kOk);
        },
        CrashFileSystem::Loss::kRandom, seed);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : disk) names.push_back(name + "=" + bytes);
    seen.insert(names);
  }
  using Names = std::vector<std::string>;
  EXPECT_EQ(seen,
            (std::set<Names>{
                {"a=A", "b=B"}, {"a=A", "b=B", "n=N"}, {"a=A", "b=B", "m=N"}, {"a=A", "m=N"}}));
}

// With tear_inside_sectors, a torn write may end anywhere inside a sector too, not only at its
// edge; it is still the beginning of the write, and synced bytes stay.
TEST(CrashFileSystemTest, TearsInsideASectorWhenAsked) {
  const auto torn_ends = [](bool inside) {
    std::set<size_t> ends;
    for (uint32_t seed = 0; seed < 200; ++seed) {
      CrashFileSystem fs;
      fs.files()["t"] = std::string(2048, 'a');
      fs.power_failure(CrashFileSystem::Loss::kRandom, seed, inside);
      std::unique_ptr<File> f;
      EXPECT_EQ(fs.open("t", OpenMode::kExclusiveReadWrite, &f), os::kOk);
      fs.crash_after(2);
      EXPECT_EQ(f->write_at(100, std::string(1500, 'c').data(), 1500), os::kOk);
      EXPECT_EQ(f->write_at(0, "b", 1), os::kOk);  // the crash point
      const std::string t = fs.disk_after_crash().at("t");
      EXPECT_EQ(t.size(), 2048u) << seed;
      const size_t c_end = t.find_last_of('c');
      if (c_end == std::string::npos) continue;
      EXPECT_EQ(t.substr(100, c_end - 99), std::string(c_end - 99, 'c')) << seed;
      EXPECT_EQ(t.substr(c_end + 1, 1600 - std::min<size_t>(c_end + 1, 1600)),
                std::string(1600 - std::min<size_t>(c_end + 1, 1600), 'a'))
          << seed;
      ends.insert(c_end + 1);
    }
    return ends;
  };
  const auto at_edge = [](size_t end) { return end == 1600 || end % 512 == 0; };
  const std::set<size_t> edges = torn_ends(false);
  EXPECT_TRUE(std::all_of(edges.begin(), edges.end(), at_edge));
  const std::set<size_t> anywhere = torn_ends(true);
  EXPECT_TRUE(std::any_of(anywhere.begin(), anywhere.end(), at_edge));
  EXPECT_GE(std::count_if(anywhere.begin(), anywhere.end(), [&](size_t e) { return !at_edge(e); }),
            5);
}

}  // namespace
}  // namespace dok::testing
