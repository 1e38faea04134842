// A preview run against the import of the same file that follows it: the preview leaves the
// table's files (and the last import's journal) byte for byte as they were, and its lists name
// what the import then adds and updates, read back by an independent reader and from the log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/run_fixture.h"

namespace dok {
namespace {

const char* const kTableFiles[] = {"dok.dbf", "dok.dbt", "dok.ntx", "dok.jnl"};

// One run of the staging and the merge on input, as MAIN makes it after the file choice.
void run_once(RunFixture& f, const std::string& input, bool preview) {
  Run& run = f.run();
  run.counts = {};
  run.report = {};
  run.settings.preview = preview;
  run.input = input;
  const std::optional<TableCheck> check = staging_pass(run);
  ASSERT_TRUE(check);
  merge_pass(run, *check);
  f.end_run();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, sep);) out.push_back(f);
  return out;
}

// A trace line's field: the blanks of the stored field and the line's end mark dropped.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '<')) s.pop_back();
  return s;
}

// "2020-03-01" -> "01.03.2020", "" stays.
std::string german_day(const std::string& iso) {
  if (iso.size() != 10) return iso;
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// The call sign of the first entry of CALLSIGNS ("N01:DL0NEW N02:DL0TWO" -> "DL0NEW").
std::string first_call(const std::string& callsigns) {
  const size_t colon = callsigns.find(':') + 1;
  return callsigns.substr(colon, callsigns.find(' ', colon) - colon);
}

// What the import told the log, in the words of the preview's lines: each call sign appended to
// a record (once per record, CALLSIGNS or memo), each rejected line.
struct Logged {
  std::vector<std::string> calls, rejected;
};
Logged logged(const std::string& log) {
  Logged out;
  for (const std::string& l : lines_of(log)) {
    for (const char* what :
         {"Append call sign: in field CALLSIGNS:", "Append call sing: in Memo field:"}) {
      const size_t at = l.find(what);
      if (at == std::string::npos) continue;
      const std::string rest = l.substr(at + std::string(what).size());
      const size_t dok = rest.find(" at DOK:");
      const std::string entry =
          "call sign\t" + trim(rest.substr(dok + 8)) + "\t" + rest.substr(0, dok);
      if (out.calls.empty() || out.calls.back() != entry) out.calls.push_back(entry);
    }
    if (l.starts_with("Line ") && l.find(" rejected: ") != std::string::npos) {
      const size_t number_end = l.find(' ', 5);
      const size_t reason = l.find(" rejected: ") + 11;
      out.rejected.push_back("rejected\t" + l.substr(5, number_end - 5) + "\t" +
                             l.substr(reason, l.find(": !") - reason));
    }
  }
  return out;
}

class PreviewRun : public ::testing::TestWithParam<bool> {};

TEST_P(PreviewRun, ChangesNothingAndNamesWhatTheImportThenDoes) {
  const bool with_index = GetParam();
  RunFixture f;
  make_small_dok_table(f.fs(),
                       {.doks = {"A01", "B02", "C03"}, .memo = "DL1OLD", .with_index = with_index});
  // With the index: a first import, whose journal the preview must leave for its undo. Without:
  // the preview builds the index, in its copies.
  if (with_index) {
    f.write_file("first.txt", "A01;x;DL1FIR;01.01.2021;02.01.2021;A02\r\n");
    run_once(f, "first.txt", false);
    ASSERT_TRUE(f.exists("dok.jnl"));
  }

  f.write_file("in.txt",
               "NEW1;Fest;DL0NEW;01.03.2020;31.12.2020;N01\r\n"  // a new DOK
               "NEW1;Fest;DL0TWO;01.03.2020;31.12.2020;N02\r\n"  // a call sign for it
               "A01;x;DL1OLD;;;A01\r\n"                          // already there: nothing
               "B02;x;DL2NEW;;;B99\r\n"                          // CALLSIGNS and memo
               "C03;x;;;;C01\r\n"                                // rejected: no call sign
               "XYZ\r\n"                                         // rejected: too few fields
               "NEW2;Zwei;DL0ZWO;;2021-05-06;N03\r\n"            // a new DOK, one day
               "C03;y;DL3NEW;01.01.2021;31.01.2021;C99\r\n");    // another call sign
  std::vector<std::string> before;
  for (const char* name : kTableFiles) before.push_back(f.read_file(name));

  run_once(f, "in.txt", true);
  for (size_t i = 0; i < std::size(kTableFiles); ++i)
    EXPECT_EQ(f.read_file(kTableFiles[i]), before[i]) << kTableFiles[i];
  for (const char* ext : {".dbf", ".dbt", ".ntx", ".ntx.tmp"})
    EXPECT_FALSE(f.exists(std::string("dok.preview") + ext)) << ext;
  EXPECT_EQ(f.exists("dok.ntx"), with_index);
  EXPECT_EQ(f.exists("dok.jnl"), with_index);
  EXPECT_NE(
      f.read_file("vestrin.log").find("Preview: dok.dbf, dok.dbt and dok.ntx are not changed"),
      std::string::npos);
  const RunCounts preview_counts = f.run().counts;
  const std::vector<std::string> report =
      lines_of(preview_report_lines(f.run().settings, f.run().report, f.run().dates));
  EXPECT_EQ(f.run().report.new_doks.size(), preview_counts.added);
  EXPECT_EQ(f.run().report.rejected.size(), preview_counts.rejected);

  const std::string old_records =
      testing::run_process({"/usr/bin/python3", DOK_ORACLE_SCRIPT, (f.dir() / "dok.dbf").string()})
          .out;
  run_once(f, "in.txt", false);
  EXPECT_EQ(f.run().counts.added, preview_counts.added);
  EXPECT_EQ(f.run().counts.calls, preview_counts.calls);
  EXPECT_EQ(f.run().counts.memos, preview_counts.memos);

  // The records the import added, read back independently, in the words of the report.
  const std::string records =
      testing::run_process({"/usr/bin/python3", DOK_ORACLE_SCRIPT, (f.dir() / "dok.dbf").string()})
          .out;
  const std::vector<std::string> all = lines_of(records);
  const size_t old_count = lines_of(old_records).size();
  ASSERT_GE(all.size(), old_count) << records;
  std::vector<std::string> expected;
  for (size_t i = old_count; i < all.size(); ++i) {
    const std::string& rec = all[i];
    const std::vector<std::string> v = fields_of(rec, '|');
    ASSERT_GE(v.size(), 6u) << rec;
    expected.push_back("new DOK\t" + v[1] + "\t" + v[2] + "\t" + first_call(v[5]) + "\t" +
                       german_day(v[3]) + "\t" + german_day(v[4]));
  }
  const Logged log = logged(f.read_file("vestrin.log"));
  expected.insert(expected.end(), log.calls.begin(), log.calls.end());
  expected.insert(expected.end(), log.rejected.begin(), log.rejected.end());
  EXPECT_EQ(report, expected);
  EXPECT_EQ(report.size(), 2u + 3u + 2u);  // two new DOKs, three call signs, two rejected lines
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIndex, PreviewRun, ::testing::Bool());

}  // namespace
}  // namespace dok
