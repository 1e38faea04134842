// dokimport and doktool run as a user runs them, but with no terminal anywhere: standard input
// from /dev/null, output to files, and no controlling terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tables/journal_format.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

using dok::testing::read_file;

// The program in a session of its own (no controlling terminal either), standard input from the
// null device, in directory `where`; by default an empty directory of its own, which holds no
// dok.dbf, so nothing can be imported.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& where = {}) {
  const dok::testing::TempDir empty("cli_");
  std::vector<std::string> argv{std::string(DOK_BINARY_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  const dok::testing::ProcessResult r = dok::testing::run_process(
      argv, {.cwd = (where.empty() ? empty.path() : where).string(), .new_session = true});
  return {r.status, r.out, r.err};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const std::vector<std::string> kCommands = {"check",   "choose", "dump", "language",
                                            "reindex", "sample", "undo"};

TEST(CommandLine, HelpVersionAndUsageErrorsWithoutATerminal) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int code;
    const char* out_starts;  // "" when standard output stays empty
    const char* err_has;     // "" when standard error stays empty
  };
  const std::string usage_dokimport = "Usage: dokimport [//NOALERT] [--preview] [--] [FILE]";
  const Case cases[] = {
      {"dokimport", {"--help"}, 0, "Usage: dokimport [//NOALERT] [--preview] [--] [FILE]\n", ""},
      {"dokimport", {"-h"}, 0, "Usage: dokimport [//NOALERT] [--preview] [--] [FILE]\n", ""},
      {"dokimport", {"--version"}, 0, "dokimport " DOK_VERSION "\n", ""},
      {"dokimport", {"-V"}, 0, "dokimport " DOK_VERSION "\n", ""},
      {"dokimport", {"//noalert", "--version"}, 0, "dokimport " DOK_VERSION "\n", ""},
      {"dokimport", {"--bogus"}, 2, "", "dokimport: unknown option '--bogus'\nUsage: dokimport"},
      {"dokimport", {"//NOALERT", "-x"}, 2, "", "unknown option '-x'"},
      {"dokimport", {"a.txt", "b.txt"}, 2, "", "unexpected argument 'b.txt'"},
      {"dokimport", {"--", "a.txt", "--preview"}, 2, "", "unexpected argument '--preview'"},
      {"dokimport", {"--preview", "--bogus", "a.txt"}, 2, "", "unknown option '--bogus'"},
      {"dokimport", {"a.txt", "/NOALERT"}, 2, "", "unexpected argument '/NOALERT'"},
      {"dokimport", {""}, 2, "", "unexpected argument ''"},
      {"dokimport", {"--help=x"}, 2, "", "unknown option '--help=x'"},
      {"doktool", {"--help"}, 0, "Usage: doktool COMMAND [ARGUMENTS]\n", ""},
      {"doktool", {"help"}, 0, "Usage: doktool COMMAND [ARGUMENTS]\n", ""},
      {"doktool", {"--version"}, 0, "doktool " DOK_VERSION "\n", ""},
      {"doktool", {"help", "check"}, 0, "Usage: doktool check NAME\n\n", ""},
      {"doktool", {"check", "--help"}, 0, "Usage: doktool check NAME\n\n", ""},
      {"doktool", {"help", "choose"}, 0, "Usage: doktool choose [MASK]\n\n", ""},
      {"doktool", {"help", "help"}, 0, "Usage: doktool help [COMMAND]\n\n", ""},
      {"doktool", {"help", "--help"}, 0, "Usage: doktool help [COMMAND]\n\n", ""},
      {"doktool", {"help", "-h"}, 0, "Usage: doktool help [COMMAND]\n\n", ""},
      {"doktool", {}, 2, "", "Usage: doktool COMMAND"},
      {"doktool", {"frob"}, 2, "", "doktool: unknown command 'frob'\nUsage: doktool COMMAND"},
      {"doktool", {"--frob"}, 2, "", "doktool: unknown option '--frob'"},
      {"doktool", {"help", "frob"}, 2, "", "doktool: unknown command 'frob'"},
      {"doktool", {"help", "check", "dump"}, 2, "", "doktool: unexpected argument 'dump'"},
  };
  for (const Case& c : cases) {
    std::string name = c.program;
    for (const auto& a : c.args) name += " " + a;
    SCOPED_TRACE(name);
    const Outcome r = run(c.program, c.args);
    EXPECT_EQ(r.code, c.code);
    if (*c.out_starts == '\0') {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    }
    if (*c.err_has == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(contains(r.err, c.err_has)) << r.err;
    }
  }
}

// //NOALERT is no usage error in any letter case: the run goes on to its start-up, which
// refuses to start without a terminal (exit 1), and leaves no file behind.
TEST(CommandLine, NoalertInAnyCaseReachesTheStartUp) {
  for (const char* word : {"//NOALERT", "//noalert", "//NoAlErT"}) {
    SCOPED_TRACE(word);
    const Outcome r = run("dokimport", {word});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(contains(r.err, "Usage:")) << r.err;
    EXPECT_TRUE(contains(r.err, "terminal")) << r.err;
  }
}

// An argument echoed in a message can't send control sequences to the user's terminal.
TEST(CommandLine, ControlCharactersOfAnArgumentAreNotEchoed) {
  const Outcome a = run("dokimport", {"a.txt", "\x1b]0;owned\x07"});
  EXPECT_EQ(a.code, 2);
  EXPECT_TRUE(contains(a.err, "'^[]0;owned^G'")) << a.err;
  const Outcome b = run("doktool", {"x\xc2\x9b"
                                    "2J"});
  EXPECT_EQ(b.code, 2);
  EXPECT_TRUE(contains(b.err, "'x\\x9b2J'")) << b.err;
  const Outcome c = run("doktool", {"\xc3\xa4rger"});  // UTF-8 letters pass unchanged
  EXPECT_TRUE(contains(c.err, "'\xc3\xa4rger'")) << c.err;
}

// The help texts fit an 80-column terminal, and doktool's command list is one aligned column.
TEST(CommandLine, HelpTextsFitAndAlign) {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"dokimport --help", run("dokimport", {"--help"}).out},
      {"doktool --help", run("doktool", {"--help"}).out}};
  for (const auto& cmd : kCommands) {
    const Outcome r = run("doktool", {"help", cmd});
    EXPECT_EQ(r.code, 0) << cmd;
    EXPECT_TRUE(contains(r.out, "\nExit ")) << "doktool help " << cmd << " names no exit codes";
    for (const char* option : {"--help", "-h"}) {
      const Outcome o = run("doktool", {cmd, option});
      EXPECT_EQ(o.code, 0) << cmd << " " << option;
      EXPECT_EQ(o.out, r.out) << cmd << " " << option;
    }
    texts.emplace_back("doktool help " + cmd, r.out);
  }
  texts.emplace_back("doktool help help", run("doktool", {"help", "help"}).out);
  for (const auto& [what, text] : texts) {
    for (const auto& l : lines(text)) EXPECT_LE(l.size(), 79u) << what << ": " << l;
  }

  const auto help = lines(texts[1].second);
  size_t column = 0, listed = 0;
  bool in_list = false;
  for (const auto& l : help) {
    if (l == "Commands:") {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    if (l.empty()) break;
    const size_t gap = l.find("  ", 2);
    ASSERT_NE(gap, std::string::npos) << l;
    const size_t summary = l.find_first_not_of(' ', gap);
    if (column == 0) column = summary;
    EXPECT_EQ(summary, column) << l;
    ++listed;
  }
  EXPECT_EQ(listed, kCommands.size());
}

// A table named in capitals, as other systems write it, is checked and reindexed under any
// spelling of its name: its index is the name with ".ntx", never the table itself.
TEST(CommandLine, CheckAndReindexTakeTheIndexOfATableNamedInCapitals) {
  namespace fs = std::filesystem;
  const dok::testing::TempDir tmp("cli_caps_");
  const fs::path dir = tmp.path() / "sample";  // doktool sample makes it
  ASSERT_EQ(run("doktool", {"sample", dir.string()}).code, 0);
  fs::rename(dir / "dok.dbf", dir / "DOK.DBF");
  fs::rename(dir / "dok.dbt", dir / "DOK.DBT");
  const std::string table = read_file(dir / "DOK.DBF");
  const std::string memos = read_file(dir / "DOK.DBT");

  // Without its index the table is not damaged: check says what builds it.
  const Outcome unindexed = run("doktool", {"check", "DOK"}, dir);
  EXPECT_EQ(unindexed.code, 1);
  EXPECT_EQ(unindexed.out, "DOK.ntx: missing (doktool reindex DOK builds it)\n") << unindexed.err;

  const Outcome built = run("doktool", {"reindex", "DOK.DBF"}, dir);
  EXPECT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.out.rfind("DOK.ntx: ", 0), 0u) << built.out;
  EXPECT_GT(fs::file_size(dir / "DOK.ntx"), 1024u);
  for (const char* name : {"DOK.DBF", "dok.dbf", "Dok.Dbf", "DOK"}) {
    SCOPED_TRACE(name);
    const Outcome checked = run("doktool", {"check", name}, dir);
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.rfind("ok: ", 0), 0u) << checked.out;
  }
  EXPECT_EQ(read_file(dir / "DOK.DBF"), table);
  EXPECT_EQ(read_file(dir / "DOK.DBT"), memos);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"DOK.DBF", "DOK.DBT", "DOK.ntx", "sonderdok.txt"}));
}

// A dok.jnl that names a file outside the folder as one the import made, unfinished or
// committed: check, reindex and undo refuse it naming dok.jnl, and no file changes, neither the
// one outside nor the table's.
TEST(CommandLine, AJournalNamingAFileOutsideTouchesNothing) {
  namespace fs = std::filesystem;
  const dok::testing::TempDir tmp("cli_jnl_");
  const fs::path dir = tmp.path() / "sample";
  ASSERT_EQ(run("doktool", {"sample", dir.string()}).code, 0);
  const fs::path victim = tmp.path() / "victim.txt";
  ASSERT_TRUE(dok::testing::write_file(victim, "precious"));
  for (const bool committed : {false, true}) {
    using dok::JournalRecordType;
    std::string journal(dok::kJournalMagic, dok::kJournalMagicSize);
    journal += dok::frame_record(JournalRecordType::kFiles, 0,
                                 dok::encode_files({{{0, "../victim.txt", false, 0, ""}}}));
    if (committed)
      journal += dok::frame_record(JournalRecordType::kCommit, 1,
                                   dok::encode_commit({std::vector<dok::CommitRecord::Final>(3)}));
    ASSERT_TRUE(dok::testing::write_file(dir / "dok.jnl", journal));
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& e : fs::directory_iterator(dir))
      before.emplace_back(e.path().filename().string(), read_file(e.path()));
    std::sort(before.begin(), before.end());
    for (const char* command : {"check", "reindex", "undo"}) {
      SCOPED_TRACE(std::string(command) + (committed ? ", committed" : ", unfinished"));
      const Outcome r = run("doktool", {command, "dok"}, dir);
      EXPECT_EQ(r.code, 1);
      EXPECT_TRUE(contains(r.out + r.err, "dok.jnl")) << r.out << r.err;
      EXPECT_EQ(read_file(victim), "precious");
      std::vector<std::pair<std::string, std::string>> after;
      for (const auto& e : fs::directory_iterator(dir))
        after.emplace_back(e.path().filename().string(), read_file(e.path()));
      std::sort(after.begin(), after.end());
      EXPECT_TRUE(after == before) << "the journal changed the folder";
    }
  }
}

// Every file that dokimport --help names is also in the manual page and the README.
TEST(CommandLine, FilesOfTheHelpAreInTheManualPageAndTheReadme) {
  const std::string help = run("dokimport", {"--help"}).out;
  const std::string page = read_file(std::string(DOK_SOURCE_DIR) + "/packaging/dokimport.1.in");
  const std::string readme = read_file(std::string(DOK_SOURCE_DIR) + "/README.md");
  const size_t from = help.find("Files");
  const size_t to = help.find("Exit status");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  size_t names = 0;
  std::istringstream in(help.substr(from, to - from));
  for (std::string word; in >> word;) {
    if (word.find('.') == std::string::npos || word.back() == ':' || word.back() == '.') continue;
    ++names;
    EXPECT_TRUE(contains(page, word)) << word << " missing in dokimport.1";
    EXPECT_TRUE(contains(readme, "`" + word + "`")) << word << " missing in README.md";
  }
  EXPECT_EQ(names, 14u);
}

}  // namespace
