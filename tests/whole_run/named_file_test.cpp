// Whole runs of dokimport with the announcements file named on the command line, and previews,
// in tmux at 80x25 on the sample table of doktool sample: the file in the tables' folder or in
// another (by an absolute or a relative path), files that are refused, the tables of the
// program's own folder, and previews from the command line and from F3 in the file list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tests/whole_run/tmux_run.h"

namespace dok {
namespace {

namespace fsys = std::filesystem;
using testing::read_file;
using testing::run_process;
using testing::shell_quote;
using testing::write_file;
using whole_run::TmuxRun;

const char* const kTableFiles[] = {"dok.dbf", "dok.dbt", "dok.ntx"};

// The sample table with its index in dir.
void make_sample(const fsys::path& dir) {
  ASSERT_EQ(run_process({kDoktool, "sample", dir.string()}).status, 0);
  ASSERT_EQ(run_process({kDoktool, "reindex", "dok"}, {.cwd = dir.string()}).status, 0);
}

std::vector<std::string> table_bytes(const fsys::path& dir) {
  std::vector<std::string> out;
  for (const char* name : kTableFiles) out.push_back(read_file(dir / name));
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The number of the log's count line that starts with label ("New records").
int logged_count(const std::string& log, const std::string& label) {
  const size_t at = log.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(log.substr(log.find(':', at) + 1));
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// FILE in the tables' folder, in another one by its absolute path and by a path relative to the
// current folder: the list is skipped, the file imported into the current folder's tables, and
// its rejected lines go beside it.
TEST(NamedFile, IsImportedFromWhereverItIs) {
  struct Case {
    const char* what;
    const char* folder;  // beside run/, "" for run/ itself
    bool absolute;
  };
  const Case cases[] = {
      {"same folder", "", false},
      {"another folder, absolute path", "elsewhere", true},
      {"another folder, relative path", "elsewhere", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxRun t("named");
    make_sample(t.dir());
    const fsys::path folder = *c.folder ? t.dir().parent_path() / c.folder : t.dir();
    fsys::create_directories(folder);
    const std::string sample = read_file(t.dir() / "sonderdok.txt");
    const std::string text = sample + "A01;x;;;;\r\n";
    const std::string rejected_line = std::to_string(occurrences(sample, "\n") + 1);
    fsys::remove(t.dir() / "sonderdok.txt");
    ASSERT_TRUE(write_file(folder / "mai 2025.txt", text));
    const std::string arg = c.absolute  ? (folder / "mai 2025.txt").string()
                            : *c.folder ? std::string("../") + c.folder + "/mai 2025.txt"
                                        : std::string("mai 2025.txt");
    t.start(shell_quote(arg));
    ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
    EXPECT_FALSE(contains(t.screen(), "CSV"));
    t.keys("x");
    EXPECT_EQ(t.exit_code(), 0) << t.stderr_text();
    const std::string log = t.file("vestrin.log");
    EXPECT_GT(logged_count(log, "New records"), 0) << log;
    EXPECT_TRUE(contains(log, "Line " + rejected_line + " rejected: no call sign")) << log;
    EXPECT_EQ(read_file(folder / "mai 2025.rejected.txt"), "A01;x;;;;\r\n");
    EXPECT_EQ(run_process({kDoktool, "check", "dok"}, {.cwd = t.dir().string()}).status, 0);
  }
}

// A FILE that is missing, a folder, or one of the table's own files ends the run with its box:
// exit code 1 after the key, the reason on standard error, nothing changed or made.
TEST(NamedFile, ARefusedFileEndsTheRunWithNothingChanged) {
  struct Case {
    const char* arg;
    const char* box;
  };
  const Case cases[] = {
      {"nowhere.txt", "does not exist"},      {"folder", "is a folder or no ordinary file"},
      {"dok.dbf", "is not an announcements"}, {"dok.dbt", "is not an announcements"},
      {"dok.ntx", "is not an announcements"}, {"dok.jnl", "is not an announcements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TmuxRun t("refused");
    make_sample(t.dir());
    fsys::create_directories(t.dir() / "folder");
    // The journal of an earlier import: binary, as the table's files are.
    ASSERT_TRUE(write_file(t.dir() / "dok.jnl", std::string("DOKJNL\0\x02\0\0\x01", 11)));
    const std::vector<std::string> before = table_bytes(t.dir());
    const std::vector<std::string> files = t.files();
    t.start(c.arg);
    ASSERT_TRUE(t.wait_for(c.box)) << t.screen();
    EXPECT_TRUE(contains(t.screen(), "Nothing was changed")) << t.screen();
    t.keys("Enter");
    EXPECT_EQ(t.exit_code(), 1);
    EXPECT_TRUE(contains(t.stderr_text(), c.box)) << t.stderr_text();
    EXPECT_TRUE(contains(t.stderr_text(), c.arg)) << t.stderr_text();
    EXPECT_EQ(table_bytes(t.dir()), before);
    EXPECT_EQ(t.files(), files);  // no log, no scratch table
  }
}

// A preview of the sample: every screen as an import's, the end screen says it changed
// nothing, the three files are as before and sound, and standard output lists what the import
// that follows then does.
TEST(Preview, FromTheCommandLineChangesNothingAndListsWhatTheImportDoes) {
  TmuxRun t("preview");
  make_sample(t.dir());
  const std::vector<std::string> before = table_bytes(t.dir());
  t.start("--preview sonderdok.txt");
  t.record_output();
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  EXPECT_EQ(t.row(0), "  Preview: nothing was changed");
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0) << t.stderr_text();
  EXPECT_EQ(table_bytes(t.dir()), before);
  for (const char* ext : {".dbf", ".dbt", ".ntx", ".ntx.tmp"})
    EXPECT_FALSE(t.exists(std::string("dok.preview") + ext)) << ext;
  EXPECT_EQ(run_process({kDoktool, "check", "dok"}, {.cwd = t.dir().string()}).status, 0);
  EXPECT_TRUE(contains(t.file("vestrin.log"), "Preview: dok.dbf, dok.dbt and dok.ntx are not"));
  // Standard output comes last; the pipe may lag the pane.
  std::string out = t.stream();
  for (int waited = 0; !contains(out, "call sign\t75FFS\tDK75FFS\r\n") && waited < 5000;
       waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out = t.stream();
  }
  EXPECT_TRUE(contains(out,
                       "new DOK\t75FFS\t75 Jahre Funkfreunde S\xC3\xBC"
                       "dstadt\tDL75FFS\t01.06.2025\t30.11.2025\r\n"))
      << out;

  // The import that follows adds and updates what the preview listed.
  t.start("sonderdok.txt");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  const std::string log = t.file("vestrin.log");
  EXPECT_EQ(static_cast<int>(occurrences(out, "new DOK\t")), logged_count(log, "New records"));
  EXPECT_GT(occurrences(out, "new DOK\t"), 0u);
  EXPECT_GE(static_cast<int>(occurrences(out, "call sign\t")),
            std::max(logged_count(log, "Call signs updated"), logged_count(log, "Memos updated")));
  EXPECT_NE(table_bytes(t.dir()), before);
}

// A preview's report into a file, as a script keeps it: the screen goes to the terminal the keys
// come from, the report into the file, the tables stay as they were.
TEST(Preview, ItsReportGoesToAFileWhileTheScreenStaysOnTheTerminal) {
  TmuxRun t("preview_file");
  make_sample(t.dir());
  const std::vector<std::string> before = table_bytes(t.dir());
  const fsys::path report = t.dir().parent_path() / "report.txt";
  t.start("--preview sonderdok.txt >" + shell_quote(report.string()));
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen() << t.stderr_text();
  EXPECT_EQ(t.row(0), "  Preview: nothing was changed");
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0) << t.stderr_text();
  EXPECT_EQ(table_bytes(t.dir()), before);
  const std::string out = read_file(report);
  EXPECT_EQ(out.rfind("Preview: nothing was changed\n", 0), 0u) << out;
  EXPECT_TRUE(contains(out,
                       "new DOK\t75FFS\t75 Jahre Funkfreunde S\xC3\xBC"
                       "dstadt\tDL75FFS\t01.06.2025\t30.11.2025\n"))
      << out;
  EXPECT_FALSE(contains(out, "\x1b")) << "screen output in the report";
}

// F3 in the file list turns the run into a preview, and its state shows beside the list.
TEST(Preview, F3InTheFileListTurnsTheRunIntoAPreview) {
  TmuxRun t("preview_f3");
  make_sample(t.dir());
  const std::vector<std::string> before = table_bytes(t.dir());
  t.start();
  ASSERT_TRUE(t.wait_for("F3: preview (nothing is changed)")) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "Preview: off"));
  t.keys("F3");
  ASSERT_TRUE(t.wait_for("Preview: on")) << t.screen();
  t.keys("s");  // sonderdok.txt
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Preview: nothing was changed")) << t.screen();
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_EQ(table_bytes(t.dir()), before);
  EXPECT_FALSE(t.exists("dok.jnl"));
}

// Started in a folder without tables, a copy of the program beside the tables works on those,
// and says so on the end screen and in the log; a preview there changes nothing.
TEST(NamedFile, TheTablesOfTheProgramsFolderAreUsedWhenTheCurrentOneHasNone) {
  TmuxRun t("own_folder");  // the current folder: holds the announcements only
  const fsys::path tables = t.dir().parent_path() / "suite";
  make_sample(tables);
  fsys::rename(tables / "sonderdok.txt", t.dir() / "sonderdok.txt");
  const std::string program = (tables / "dokimport").string();
  fsys::copy_file(kDokimport, program);
  const std::vector<std::string> before = table_bytes(tables);

  t.start("--preview sonderdok.txt", true, "", program);
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "Tables of the program's folder: ")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0) << t.stderr_text();
  EXPECT_EQ(table_bytes(tables), before);
  EXPECT_TRUE(contains(read_file(tables / "vestrin.log"),
                       "Tables of the program's folder: " + tables.string()));

  t.start("sonderdok.txt", true, "", program);
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0) << t.stderr_text();
  EXPECT_NE(read_file(tables / "dok.dbf"), before[0]);
  EXPECT_TRUE(fsys::exists(tables / "dok.jnl"));
  EXPECT_FALSE(t.exists("dok.dbf"));
  EXPECT_FALSE(t.exists("vestrin.log"));
}

}  // namespace
}  // namespace dok
