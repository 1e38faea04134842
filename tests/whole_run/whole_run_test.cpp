// Whole runs of build/dokimport in tmux at 80x25, each in a fresh directory. The log is checked
// byte for byte, the DOK table through an independent reader (python3-dbfread), the index with
// doktool check, and the screen as the user sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/dbf.h"
#include "tables/journal_format.h"
#include "tables/workarea.h"
#include "testing/dok_table.h"
#include "testing/process.h"
#include "testing/scripted_fault_handler.h"
#include "testing/styled_screen.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"
#include "tests/whole_run/tmux_run.h"

namespace dok {
namespace {

namespace fsys = std::filesystem;

using testing::read_file;
using testing::run_process;
using testing::shell_quote;
using testing::TmuxSession;
using testing::write_file;
using whole_run::TmuxRun;

// A DOK table as another program of the suite would have it (no index).
struct DokRow {
  DokRow(std::string l, std::string d, std::string o, std::string c, std::string m,
         bool del = false, std::string b = "")
      : lkz(std::move(l)),
        dok(std::move(d)),
        ort(std::move(o)),
        calls(std::move(c)),
        memo(std::move(m)),
        deleted(del),
        bemerkung(std::move(b)) {}
  std::string lkz, dok, ort, calls, memo;
  bool deleted;
  std::string bemerkung;
};

// The rows in the DOK fields and one more, BEMERKUNG; every row not a special DOK, in DL.
void make_dok_table(const fsys::path& dir, const std::vector<DokRow>& rows) {
  testing::DokTable table{.widths = {.dok = 5, .ortverband = 40, .callsigns = 30, .dok_dxcc = 3},
                          .more_fields = {{"BEMERKUNG", 'C', 10, 0, 0}},
                          .today = {2024, 3, 4}};
  for (const DokRow& r : rows) {
    table.rows.push_back({.lkz = r.lkz,
                          .dok = r.dok,
                          .ortverband = r.ort,
                          .callsigns = r.calls,
                          .dok_dxcc = "DL",
                          .memo = r.memo,
                          .so_dok = false,
                          .deleted = r.deleted,
                          .more = {{"BEMERKUNG", r.bemerkung}}});
  }
  auto disk = make_posix_file_system(dir.string());
  ASSERT_EQ(testing::make_dok_table(*disk, table), "");
}

std::string oracle(const fsys::path& table) {
  return run_process({"/usr/bin/python3", DOK_ORACLE_SCRIPT, table.string()},
                     {.merge_stderr = true})
      .out;
}
bool index_checks(const fsys::path& dir, std::string* out) {
  const testing::ProcessResult r =
      run_process({kDoktool, "check", "dok"}, {.cwd = dir.string(), .merge_stderr = true});
  *out = r.out;
  return r.status == 0;
}

std::string dbg(const std::string& s) {
  return "Debug: >" + s + "<\r\n";
}
std::string counts(int read, int found, int added, int calls, int memos, bool english = true) {
  auto line = [](const char* label, int n) { return label + std::to_string(n) + "\r\n"; };
  if (english) {
    return line("Records read             : ", read) + line("Records allready exists  : ", found) +
           line("New records              : ", added) + line("Call signs updated       : ", calls) +
           line("Memos updated            : ", memos);
  }
  return line("Saetze eingelesen        : ", read) + line("Saetze bereits vorhanden : ", found) +
         line("Neue Saetze              : ", added) + line("Calls updated            : ", calls) +
         line("Memos updated            : ", memos);
}

const std::string kIndexTrace = dbg("Indexkey=>UPPER(DOK->LKZ+DOK->DOK)< Length=         6");

testing::ProcessResult doktool(const fsys::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kDoktool};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {.cwd = dir.string(), .merge_stderr = true});
}

// Chooses the first file of the list (the input file is named to sort first), waits for the
// closing prompt, ends the run with a key.
int choose_first_and_finish(TmuxRun& t, const std::string& prompt = "End ==> any key") {
  EXPECT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  EXPECT_TRUE(t.wait_for(prompt)) << t.screen();
  t.keys("x");
  return t.exit_code();
}

TEST(WholeRun, MergeCasesIntoATableWithoutIndex) {
  TmuxRun t("merge");
  make_dok_table(t.dir(), {
                              {"D", "A01", "Alpha", "A01:DL1AAA", "Alt\rDL1AAA", false, "keep"},
                              {"D", "B02", "Bravo", "B02:DL2BBB Q9XYZ", "Bravo memo Q9XYZ"},
                              {"D", "C03", "Charlie", "C03:DL3CCC DL3NEW", "nur alt"},
                              {"d", "a77", "lower", "", ""},
                              {"D", "E05", "deleted only", "E05:DL5OLD", "", true},
                              {"D", "F06", "deleted twin", "F06:DL6OLD", "", true},
                              {"D", "F06", "Twin live", "F06:DL6FFF", "F06 memo"},
                              {"D", "G08", "Full", "G08:DL8GGG XX:AAAAAA YY:BBBBBB", "G08 memo"},
                              {"D", "", "Blank", "x", ""},
                          });
  write_file(t.dir() / "0in.txt",
             "NEW1;Fest \xE4;DL0NEW;01.03.2020;31.12.2020;N01\r\n"  // new DOK
             "NEW1;Fest;DL0TWO;01.03.2020;31.12.2020;N02\r\n"       // the same DOK again
             "C03;x;DL3NEW;01.01.2021;31.01.2021;C99\r\n"           // in CALLSIGNS, not in memo
             "B02;x;q9xy;;;B99\r\n"                                 // part of a present call
             "A01;x;;01.01.2021;02.01.2021;Q01\r\n"                 // rejected: no call sign
             "\r\n"                                                 // skipped: empty line
             "a77;Lower;DL7LOW;;;L01\r\n"                           // DOK held in lower case
             "E05;Del;DL5DEL;;;E01\r\n"                             // deleted, no live twin
             "F06;Twin;DL6TWN;;;F01\r\n"                            // deleted with a live twin
             "G08;Full;DL9ZZZ;;;Z01\r\n");                          // CALLSIGNS full: kept
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  EXPECT_EQ(t.row(22), ".. create DOK.ntx");  // the terminal shows no trailing blanks
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);

  const std::string expected_log =
      "Line 5 rejected: no call sign: !A01;x;;01.01.2021;02.01.2021;Q01!\r\n" + kIndexTrace +
      dbg("Search for: sl_dok=!DNEW1 ! l_dok=!NEW1! LKZ+DOK=!      !") + dbg("No match") +
      dbg("Search for: sl_dok=!DNEW1 ! l_dok=!NEW1! LKZ+DOK=!DNEW1 !") +
      dbg("Found: Record Nr.: 10") +
      dbg("Append call sign: in field CALLSIGNS:DL0TWO at DOK:NEW1 ") +
      dbg("Append call sing: in Memo field:DL0TWO at DOK:NEW1 ") +
      dbg("Search for: sl_dok=!DC03  ! l_dok=!C03! LKZ+DOK=!DC03  !") +
      dbg("Found: Record Nr.: 3") + dbg("Append call sing: in Memo field:DL3NEW at DOK:C03  ") +
      dbg("Search for: sl_dok=!DB02  ! l_dok=!B02! LKZ+DOK=!DB02  !") +
      dbg("Found: Record Nr.: 2") + dbg("Append call sign: in field CALLSIGNS:Q9XY at DOK:B02  ") +
      dbg("Append call sing: in Memo field:Q9XY at DOK:B02  ") +
      dbg("Search for: sl_dok=!DA77  ! l_dok=!A77! LKZ+DOK=!da77  !") + dbg("No match") +
      dbg("Search for: sl_dok=!DE05  ! l_dok=!E05! LKZ+DOK=!DF06  !") + dbg("No match") +
      dbg("Search for: sl_dok=!DF06  ! l_dok=!F06! LKZ+DOK=!DF06  !") +
      dbg("Found: Record Nr.: 7") +
      dbg("Append call sign: in field CALLSIGNS:DL6TWN at DOK:F06  ") +
      dbg("Append call sing: in Memo field:DL6TWN at DOK:F06  ") +
      dbg("Search for: sl_dok=!DG08  ! l_dok=!G08! LKZ+DOK=!DG08  !") +
      dbg("Found: Record Nr.: 8") +
      dbg("Call sign does not fit: in field CALLSIGNS:DL9ZZZ at DOK:G08  ") +
      dbg("Append call sing: in Memo field:DL9ZZZ at DOK:G08  ") + counts(8, 5, 3, 3, 5);
  EXPECT_EQ(t.file("vestrin.log"), expected_log);

  const std::string expected_table =
      "D|A01|Alpha|||A01:DL1AAA|F|DL|Alt\\rDL1AAA|keep\n"
      "D|B02|Bravo|||B02:DL2BBB Q9XYZ B99:Q9XY|F|DL|Bravo memo Q9XYZ\\rQ9XY   B99   .  .-.  .|\n"
      "D|C03|Charlie|||C03:DL3CCC DL3NEW|F|DL|nur alt\\rDL3NEW   C99   01.01.2021-31.01.2021|\n"
      "d|a77|lower||||F|DL||\n"
      "D|F06|Twin live|||F06:DL6FFF F01:DL6TWN|F|DL|F06 memo\\rDL6TWN   F01   .  .-.  .|\n"
      "D|G08|Full|||G08:DL8GGG XX:AAAAAA YY:BBBBBB|F|DL|G08 memo\\rDL9ZZZ   Z01   .  .-.  .|\n"
      "D||Blank|||x|F|DL||\n"
      "D|NEW1|Fest ä|2020-03-01|2020-12-31|N01:DL0NEW N02:DL0TWO|T|DL|Sonder-DOK: NEW1\\rFest "
      "ä\\r\\rDL0NEW  N01   01.03.2020-31.12.2020\\rDL0TWO   N02   01.03.2020-31.12.2020|\n"
      "D|A77|Lower|||L01:DL7LOW|T|DL|Sonder-DOK: A77\\rLower\\r\\rDL7LOW  L01   .  .-.  .|\n"
      "D|E05|Del|||E01:DL5DEL|T|DL|Sonder-DOK: E05\\rDel\\r\\rDL5DEL  E01   .  .-.  .|\n"
      "*D|E05|deleted only|||E05:DL5OLD|F|DL||\n"
      "*D|F06|deleted twin|||F06:DL6OLD|F|DL||\n";
  EXPECT_EQ(oracle(t.dir() / "dok.dbf"), expected_table);
  std::string check;
  EXPECT_TRUE(index_checks(t.dir(), &check)) << check;
  EXPECT_TRUE(t.exists("tempdok.dbf"));
  EXPECT_FALSE(t.exists("tempsatz.dbf"));
  EXPECT_FALSE(t.exists("strukt.dbf"));
}

TEST(WholeRun, AfterARefusedFileAnotherOneIsChosen) {
  TmuxRun t("refused_then_chosen");
  ASSERT_EQ(run_process({kDoktool, "sample", t.dir().string()}).status, 0);
  t.start();
  ASSERT_TRUE(t.wait_for("║dok.dbf")) << t.screen();
  t.keys("Enter");  // the table itself, chosen by mistake
  ASSERT_TRUE(t.wait_for("is not an announcements text")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("CSV")) << t.screen();
  EXPECT_FALSE(t.exists("vestrin.log"));
  EXPECT_FALSE(t.exists("tempdok.dbf"));
  t.keys("s");  // sonderdok.txt, by its first letter
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_NE(t.file("vestrin.log").find("Records read             : "), std::string::npos);
}

// The records of an oracle listing, split into their fields.
std::vector<std::vector<std::string>> records_of(const std::string& listing) {
  std::vector<std::vector<std::string>> out;
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    std::vector<std::string> fields;
    const std::string line = listing.substr(at, end - at);
    for (size_t f = 0, bar;; f = bar + 1) {
      bar = line.find('|', f);
      fields.push_back(line.substr(f, bar == std::string::npos ? bar : bar - f));
      if (bar == std::string::npos) break;
    }
    out.push_back(fields);
  }
  return out;
}

// After run 1 or 2 of the same file: the table reads back in perl XBase, its index fits it, and
// the second run left the three files as the first one did.
void expect_sound_and_unchanged_by_the_second_run(const TmuxRun& t, int run,
                                                  std::map<std::string, std::string>* first) {
  const testing::ProcessResult perl = run_process(
      {"/usr/bin/perl", DOK_XBASE_READER, (t.dir() / "dok.dbf").string()}, {.merge_stderr = true});
  EXPECT_EQ(perl.status, 0) << perl.out;
  std::string check;
  EXPECT_TRUE(index_checks(t.dir(), &check)) << check;
  for (const char* f : {"dok.dbf", "dok.dbt", "dok.ntx"}) {
    if (run == 1) {
      (*first)[f] = t.file(f);
    } else {
      EXPECT_TRUE(t.file(f) == (*first)[f]) << f << " changed on the second run";
    }
  }
}

// The text as UTF-16, the high byte first.
std::string utf16be(std::u16string_view text) {
  std::string out;
  for (const char16_t u : text) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

TEST(WholeRun, AnnouncementFilesAsPeopleWriteThemRunTwice) {
  const std::string sound = ";01.01.2026;31.12.2026;B05\r\n";
  const struct {
    const char* name;
    std::string text;
    int rejected;
    std::vector<const char*> in_listing;  // lines of the table after the first run
    const char* in_log = nullptr;         // a text of the log of each run
  } cases[] = {
      {"blank and broken lines",
       "A77;Test;DL0AB" + sound + "\r\n;;;\r\nXYZ\r\n",
       1,
       {"D|A77|Test|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A77\\rTest\\r\\rDL0AB  B05   "
        "01.01.2026-31.12.2026|"}},
      {"UTF-8 with mark",
       "\xEF\xBB\xBF"
       "A71;Jubil\xC3\xA4um;DL0AB" +
           sound +
           "A72;Gr\xC3\xBC\xC3\x9F"
           "e;DL0AB" +
           sound,
       0,
       {"D|A71|Jubiläum|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A71\\rJubiläum\\r\\rDL0AB "
        " "
        "B05   01.01.2026-31.12.2026|",
        "D|A72|Grüße|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A72\\rGrüße\\r\\rDL0AB  B05  "
        " "
        "01.01.2026-31.12.2026|"}},
      {"UTF-8 without mark, a character the code page lacks",
       "A71;Jubil\xC3\xA4um;DL0AB" + sound + "A72;Party \xF0\x9F\x8E\x89;DL0AB" + sound,
       1,
       {"D|A71|Jubiläum|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A71\\rJubiläum\\r\\rDL0AB "
        " "
        "B05   01.01.2026-31.12.2026|"}},
      {"Windows-1252",
       "A71;Jubil\xE4um;DL0AB" + sound,
       0,
       {"D|A71|Jubiläum|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A71\\rJubiläum\\r\\rDL0AB "
        " "
        "B05   01.01.2026-31.12.2026|"}},
      {"DOKs longer than the DOK field",
       "JUBILAEUM25;Fest;DL0AB" + sound + "JUBILAEUM26;Fest;DL0CD" + sound,
       2,
       {}},
      {"a long occasion text",
       "A73;" + std::string(300, 'o') + ";DL0AB" + sound + "A74;kurz;DL0AB" + sound,
       1,
       {"D|A74|kurz|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A74\\rkurz\\r\\rDL0AB  B05   "
        "01.01.2026-31.12.2026|"}},
      {"dates that are none",
       "A74;x;DL0AB;31.02.2026;;B05\r\nA75;x;DL0AB;xx.yy.zzzz;;B05\r\n",
       2,
       {}},
      {"call signs",
       "B05;x;Q9XY;;;B99\r\nB05;x;DL0AB;;;B99\r\nB05;x;dl0abc;;;B99\r\nB05;x;DL0ABC/P;;;B99\r\n"
       "G08;x;DL9ZZZ;;;Z01\r\n",
       0,
       {"D|B05|Bravo|||B05:Q9XYZ DL0:DL0ABC B99:Q9XY|F|DL|Q9XYZ DL0ABC\\rQ9XY   B99   .  .-.  ."
        "\\rDL0AB   B99   .  .-.  .\\rDL0ABC/P   B99   .  .-.  .|",
        "D|G08|Full|||G08:DL8GGG XX:AAAAAA YY:BBBBBB|F|DL|G08 memo\\rDL9ZZZ   Z01   .  .-.  .|"}},
      {"UTF-16 BE with mark: a quoted field, the Windows code page, a character the code page "
       "lacks",
       utf16be(u"\uFEFFA81;\"Caf\u00E9; \"\"Bar\"\"\";DL0AB;01.01.2026;31.12.2026;B05\r\n"
               u"A82;5 \u20AC \u2013 Tag;DL0AB;2026-01-01;2026-12-31 00:00;B05\r\n"
               u"A83;Party \U0001F389;DL0AB;;;B05\r\n"),
       1,
       {"D|A81|Café; \"Bar\"|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A81\\rCafé; "
        "\"Bar\"\\r\\rDL0AB  B05   01.01.2026-31.12.2026|",
        "D|A82|5 € - Tag|2026-01-01|2026-12-31|B05:DL0AB|T|DL|Sonder-DOK: A82\\r5 € - "
        "Tag\\r\\rDL0AB  B05   01.01.2026-31.12.2026|"},
       "Line 3 rejected: character U+1F389 at column 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxRun t(std::string("people_") + std::to_string(&c - cases));
    make_dok_table(t.dir(), {{"D", "B05", "Bravo", "B05:Q9XYZ DL0:DL0ABC", "Q9XYZ DL0ABC"},
                             {"D", "G08", "Full", "G08:DL8GGG XX:AAAAAA YY:BBBBBB", "G08 memo"}});
    write_file(t.dir() / "0in.txt", c.text);
    std::map<std::string, std::string> after_first;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      // The rejected lines of the first run wait in 0in.rejected.txt, first in the list: the
      // second run takes the same file again.
      fsys::remove(t.dir() / "0in.rejected.txt");
      t.start();
      EXPECT_EQ(choose_first_and_finish(t), 0);
      EXPECT_EQ(t.exists("0in.rejected.txt"), c.rejected > 0);
      const std::string summary = "Lines rejected:     " + std::to_string(c.rejected) +
                                  " (see vestrin.log, 0in.rejected.txt)";
      if (c.rejected > 0) {
        EXPECT_TRUE(t.wait_for(summary)) << t.screen();
      } else {
        EXPECT_TRUE(t.wait_for("Log file:")) << t.screen();
        EXPECT_EQ(t.screen().find("Lines rejected"), std::string::npos) << t.screen();
      }
      const std::string log = t.file("vestrin.log");
      size_t traced = 0;
      for (size_t at = 0; (at = log.find(" rejected: ", at)) != std::string::npos; ++at) ++traced;
      EXPECT_EQ(traced, static_cast<size_t>(c.rejected)) << log;

      const std::string listing = oracle(t.dir() / "dok.dbf");
      std::set<std::string> doks;
      for (const auto& r : records_of(listing)) {
        ASSERT_GE(r.size(), 9u) << listing;
        EXPECT_FALSE(r[1].empty()) << "a record without DOK: " << listing;
        EXPECT_TRUE(doks.insert(r[0] + r[1]).second) << "a DOK twice: " << listing;
        std::set<std::string> calls;
        for (size_t at = 0; at < r[5].size();) {
          size_t end = r[5].find(' ', at);
          if (end == std::string::npos) end = r[5].size();
          const std::string entry = r[5].substr(at, end - at);
          if (!entry.empty()) {
            EXPECT_TRUE(calls.insert(entry.substr(entry.find(':') + 1)).second) << r[5];
          }
          at = end + 1;
        }
        for (const std::string& f : r) {
          EXPECT_EQ(f.find("´╗┐"), std::string::npos) << "a byte-order mark: " << f;
          EXPECT_EQ(f.find("├"), std::string::npos) << "a UTF-8 byte pair: " << f;
        }
      }
      for (const char* want : c.in_listing)
        EXPECT_NE(listing.find(want), std::string::npos) << want << "\n" << listing;
      if (c.in_log) {
        EXPECT_NE(log.find(c.in_log), std::string::npos) << log;
      }
      expect_sound_and_unchanged_by_the_second_run(t, run, &after_first);
      if (run == 2) {
        EXPECT_NE(log.find("New records              : 0\r\nCall signs updated       : 0\r\n"
                           "Memos updated            : 0\r\n"),
                  std::string::npos)
            << log;
      }
    }
  }
}

// The exports of one spreadsheet by LibreOffice Calc (tests/whole_run/spreadsheet): UTF-8,
// Windows-1252 and UTF-16, with and without quoted text cells, dotted and ISO dates. Each one
// imports as the cells say, the same table from each, and a second run changes nothing.
TEST(WholeRun, SpreadsheetExportsImportAsTheirCellsSay) {
  // One announcement of the sheet adds its call sign to A01; the others are new.
  const std::vector<std::string> want = {
      "D|A01|Alpha|||A01:DL1AAA A01:DL0ABC/P|F|DL|DL1AAA\\rDL0ABC/P   A01   "
      "01.03.2025-31.12.2025|",
      "D|75OVM|75 Jahre OV München; Feier|2025-06-07|2025-06-30|C12:DK0OVM|T|DL|Sonder-DOK: "
      "75OVM\\r75 Jahre OV München; Feier\\r\\rDK0OVM  C12   07.06.2025-30.06.2025|",
      "D|ZT25|Hénin € Tag - Nacht|2025-01-01|2025-01-31|:DL0ZT|T|DL|Sonder-DOK: ZT25\\rHénin € "
      "Tag - Nacht\\r\\rDL0ZT     01.01.2025-31.01.2025|",
      "D|TDOT|\"Tag der offenen Tür\"|2025-05-01|2025-05-02|B05:DF0TDT|T|DL|Sonder-DOK: "
      "TDOT\\r\"Tag der offenen Tür\"\\r\\rDF0TDT  B05   01.05.2025-02.05.2025|",
      "D|QUO|Der \"Funktag\" 2025|2025-10-10|2025-10-12|F01:DL0QUO|T|DL|Sonder-DOK: QUO\\rDer "
      "\"Funktag\" 2025\\r\\rDL0QUO  F01   10.10.2025-12.10.2025|",
      "D|SÜD|Grüße aus Köln, Straße|2025-08-15|2025-09-15|K01:DB0SUD|T|DL|Sonder-DOK: "
      "SÜD\\rGrüße aus Köln, Straße\\r\\rDB0SUD  K01   15.08.2025-15.09.2025|",
      "D|01A|Null vorn|2025-02-02|2025-02-03|02B:DL0NUL|T|DL|Sonder-DOK: 01A\\rNull "
      "vorn\\r\\rDL0NUL  02B   02.02.2025-03.02.2025|",
  };
  for (const char* name :
       {"de-utf8.csv", "de-utf8-quoteall.csv", "de-cp1252.csv", "de-cp1252-quoteall.csv",
        "de-utf16.csv", "iso-utf8.csv", "isotime-utf8.csv"}) {
    SCOPED_TRACE(name);
    TmuxRun t(std::string("sheet_") + name);
    make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
    fsys::copy_file(fsys::path(DOK_SPREADSHEET_DIR) / name, t.dir() / "0in.csv");
    std::map<std::string, std::string> after_first;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      t.start();
      EXPECT_TRUE(t.wait_for("0in.csv")) << t.screen();
      t.keys("Enter");
      ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
      // The result on the last screen, before the key.
      // The second run finds the index the first one built: the prompt comes below the result
      // all the same.
      EXPECT_NE(t.screen().find("Records read:       7"), std::string::npos) << t.screen();
      EXPECT_NE(t.screen().find("Empty lines skipped: 1"), std::string::npos) << t.screen();
      EXPECT_EQ(t.screen().find("Lines rejected"), std::string::npos) << t.screen();
      t.keys("x");
      EXPECT_EQ(t.exit_code(), 0);
      const std::string log = t.file("vestrin.log");
      EXPECT_NE(log.find("Line 1 skipped: title row: !"), std::string::npos) << log;
      EXPECT_EQ(log.find(" rejected: "), std::string::npos) << log;
      EXPECT_FALSE(t.exists("0in.rejected.txt"));
      const std::string listing = oracle(t.dir() / "dok.dbf");
      std::vector<std::string> got;
      for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
        got.push_back(listing.substr(at, end - at));
      EXPECT_EQ(got, want);
      expect_sound_and_unchanged_by_the_second_run(t, run, &after_first);
    }
  }
}

// A US-locale export: day first, as ever, so a date with a month past 12 is rejected, naming the
// forms it takes; the rejected lines wait in 0in.rejected.txt as the export wrote them.
TEST(WholeRun, UsDatesAreRejectedNamingTheFormsTaken) {
  TmuxRun t("sheet_us");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  fsys::copy_file(fsys::path(DOK_SPREADSHEET_DIR) / "us-utf8.csv", t.dir() / "0in.csv");
  t.start();
  EXPECT_TRUE(t.wait_for("0in.csv")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  EXPECT_NE(t.screen().find("Lines rejected:     4 (see vestrin.log, 0in.rejected.txt)"),
            std::string::npos)
      << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_NE(t.file("vestrin.log")
                .find("Line 2 rejected: last day is not a date (expected DD.MM.YYYY, DD.MM.YY or "
                      "YYYY-MM-DD): !A01;Jubil\x84um 75 Jahre;DL0ABC/P;3/1/2025;12/31/2025;A01!"),
            std::string::npos)
      << t.file("vestrin.log");
  const std::string sheet = read_file(fsys::path(DOK_SPREADSHEET_DIR) / "us-utf8.csv");
  std::string want;
  for (size_t at = 0, end; (end = sheet.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = sheet.substr(at, end + 1 - at);
    for (const char* dok : {"A01;", "75OVM;", "ZT25;",
                            "S\xC3\x9C"
                            "D;"})
      if (line.starts_with(dok)) want += line;
  }
  EXPECT_EQ(t.file("0in.rejected.txt"), want);
}

TEST(WholeRun, EmptyInputThenGermanWithTheIndexUnchanged) {
  TmuxRun t("german");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  write_file(t.dir() / "0in.txt", "");
  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  EXPECT_EQ(t.file("vestrin.log"), kIndexTrace + counts(0, 0, 0, 0, 0));
  ASSERT_TRUE(t.exists("dok.ntx"));

  // Second run: German, an announcement already fully present, the index already there.
  const std::string ntx = t.file("dok.ntx");
  const std::string dbf = t.file("dok.dbf");
  write_file(t.dir() / "language.ini", "Deutsch\r\n");
  write_file(t.dir() / "0in.txt", "A01;x;DL1AAA;;;A01\r\n");
  t.start();
  ASSERT_TRUE(t.wait_for("werden soll")) << t.screen();
  EXPECT_NE(t.screen().find("Bitte wählen Sie die ASCII-(CSV)-Datei aus,"), std::string::npos)
      << t.screen();
  EXPECT_EQ(choose_first_and_finish(t, "Ende ==> Taste"), 0);
  EXPECT_EQ(t.file("vestrin.log"), dbg("Indexkey=>UPPER(DOK->LKZ+DOK->DOK)< Laenge=         6") +
                                       dbg("Suche: sl_dok=!DA01  ! l_dok=!A01! LKZ+DOK=!DA01  !") +
                                       dbg("Treffer: Satz-Nr.: 1") + counts(1, 1, 0, 0, 0, false));
  EXPECT_EQ(t.file("dok.ntx"), ntx);
  EXPECT_EQ(t.file("dok.dbf"), dbf);
}

TEST(WholeRun, GermanTracesOfUpdates) {
  TmuxRun t("german_upd");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  write_file(t.dir() / "language.ini", "Deutsch");
  write_file(t.dir() / "0in.txt", "A01;x;DL2BBB;;;B01\nNEU;Anlass;DL3CCC;;;C01\n");
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Ende ==> Taste")) << t.screen();
  EXPECT_EQ(t.row(22), ".. erzeuge DOK.ntx");
  EXPECT_EQ(t.row(24).substr(0, 14), "Ende ==> Taste");
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  // The summary on standard output, in German, once the terminal is back.
  EXPECT_TRUE(t.wait_for("Protokolldatei:      vestrin.log")) << t.screen();
  EXPECT_NE(
      t.screen().find("Saetze eingelesen:   2\nBereits vorhanden:   1\nNeue Saetze:         1\n"
                      "Rufzeichen ergaenzt: 1\nMemos ergaenzt:      1\n"),
      std::string::npos)
      << t.screen();
  EXPECT_EQ(t.file("vestrin.log"),
            dbg("Indexkey=>UPPER(DOK->LKZ+DOK->DOK)< Laenge=         6") +
                dbg("Suche: sl_dok=!DA01  ! l_dok=!A01! LKZ+DOK=!DA01  !") +
                dbg("Treffer: Satz-Nr.: 1") +
                dbg("Rufzeichen anhaengen: im Feld CALLSIGNS:DL2BBB bei DOK:A01  ") +
                dbg("Rufzeichen anhaengen: im Memofeld:DL2BBB bei DOK:A01  ") +
                dbg("Suche: sl_dok=!DNEU  ! l_dok=!NEU! LKZ+DOK=!      !") + dbg("kein Treffer") +
                counts(2, 1, 1, 1, 1, false));
}

TEST(WholeRun, MissingDokTableShowsTheBoxAndQuitReports) {
  TmuxRun t("missing");
  write_file(t.dir() / "0in.txt", "A01;x;DL1AAA;;;A01\r\n");
  write_file(t.dir() / "vestrin.log", "previous run\r\n");
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Error DBFNTX/1001")) << t.screen();
  EXPECT_EQ(t.row(9).substr(19), "┌────────────────────────────────────────┐");
  EXPECT_EQ(t.row(10), std::string(19, ' ') + "│ Error DBFNTX/1001  Open error: dok.dbf │");
  EXPECT_EQ(t.row(11), std::string(19, ' ') + "│              (DOS Error 2)             │");
  EXPECT_EQ(t.row(13), std::string(19, ' ') + "│        Quit    Retry    Default        │");
  EXPECT_EQ(t.row(14).substr(19), "└────────────────────────────────────────┘");
  // Esc closes the box and the fault shows it again, the light back on Quit. Moved to Retry
  // first, the light tells the new box from the old one, and the next key goes out only once
  // Esc has been read on its own: Esc and a key read together would be Alt+key.
  EXPECT_EQ(t.lit_button(), "Quit");
  t.keys("Right");
  ASSERT_TRUE(t.wait_for_lit_button("Retry")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for_lit_button("Quit")) << t.screen();
  EXPECT_EQ(t.row(10), std::string(19, ' ') + "│ Error DBFNTX/1001  Open error: dok.dbf │");
  t.keys("Enter");
  EXPECT_EQ(t.exit_code(), 1);
  EXPECT_TRUE(std::regex_match(
      t.stderr_text(),
      std::regex("\r\nError DBFNTX/1001  Open error: dok\\.dbf \\(DOS Error 2\\)"
                 "\r\nCalled from OPEN_TABLE\\(0\\)  \r\nCalled from MERGE_PASS\\([0-9]+\\)  "
                 "\r\nCalled from MAIN\\([0-9]+\\)  ")))
      << t.stderr_text();
  // The run stopped before the log was written; the scratch table of the staging pass stays.
  EXPECT_FALSE(t.exists("vestrin.log"));
  EXPECT_TRUE(t.exists("tempdok.dbf"));
  EXPECT_FALSE(t.exists("dok.dbf"));
}

TEST(WholeRun, RetryClickedAfterTheTableAppears) {
  TmuxRun t("retry");
  write_file(t.dir() / "0in.txt", "A01;x;DL2BBB;;;B01\r\n");
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Error DBFNTX/1001")) << t.screen();
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  // A left click on "Retry" (row 13, columns 36..40), as the terminal reports it.
  t.literal("\x1b[<0;38;14M");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_EQ(t.file("vestrin.log"),
            kIndexTrace + dbg("Search for: sl_dok=!DA01  ! l_dok=!A01! LKZ+DOK=!DA01  !") +
                dbg("Found: Record Nr.: 1") +
                dbg("Append call sign: in field CALLSIGNS:DL2BBB at DOK:A01  ") +
                dbg("Append call sing: in Memo field:DL2BBB at DOK:A01  ") + counts(1, 1, 0, 1, 1));
}

TEST(WholeRun, ReportOnTheTerminalStaysVisible) {
  TmuxRun t("report_tty");
  write_file(t.dir() / "0in.txt", "A01;x;DL1AAA;;;A01\r\n");
  t.start("//noalert", false);
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  EXPECT_EQ(t.exit_code(), 1);
  ASSERT_TRUE(t.wait_for("Called from MAIN(")) << t.screen();
  EXPECT_NE(t.screen().find("Error DBFNTX/1001  Open error: dok.dbf (DOS Error 2)"),
            std::string::npos);
}

TEST(WholeRun, LockedDokTableIsReportedBeforeAnythingChanges) {
  TmuxRun t("locked");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  write_file(t.dir() / "0in.txt", "A01;x;DL2BBB;;;A01\r\n");
  write_file(t.dir() / "vestrin.log", "previous run\r\n");
  const auto files = t.files();
  // Another process holds the table: this one, through an exclusive advisory lock.
  const int fd = ::open((t.dir() / "dok.dbf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Error DBFNTX/1001  Open error: dok.dbf")) << t.screen();
  EXPECT_NE(t.screen().find("(DOS Error 32)"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("Quit    Retry    Default"), std::string::npos) << t.screen();
  EXPECT_EQ(t.files(), files);  // nothing made, the old log still there
  EXPECT_EQ(t.file("vestrin.log"), "previous run\r\n");
  // Still held: Retry gives the same box again, told from the old one by the light, which R
  // leaves on Retry and the new box puts back on Quit.
  t.keys("Right");
  ASSERT_TRUE(t.wait_for_lit_button("Retry")) << t.screen();
  t.keys("R");
  ASSERT_TRUE(t.wait_for_lit_button("Quit")) << t.screen();
  EXPECT_NE(t.screen().find("Error DBFNTX/1001  Open error: dok.dbf"), std::string::npos)
      << t.screen();
  ::close(fd);  // the other program ends; Retry goes on with the run
  t.keys("R");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  // The run holds the table to its end: another program's open is refused until the key.
  for (const char* command : {"dump", "check"}) {
    testing::ProcessResult held = doktool(t.dir(), {command, "dok"});
    EXPECT_NE(held.status, 0) << command << ": " << held.out;
  }
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_NE(oracle(t.dir() / "dok.dbf").find("DL2BBB"), std::string::npos);
}

TEST(WholeRun, EscInTheChooserChangesNothing) {
  TmuxRun t("esc");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  write_file(t.dir() / "0in.txt", "A01;x;DL2BBB;;;A01\r\n");
  write_file(t.dir() / "vestrin.log", "old\r\n");
  const auto files = t.files();
  const std::string dbf = t.file("dok.dbf");
  t.start();
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  EXPECT_NE(t.screen().find("Select a ASCII-(CSV) file"), std::string::npos);
  t.keys("Escape");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_EQ(t.files(), files);
  EXPECT_EQ(t.file("dok.dbf"), dbf);
  EXPECT_EQ(t.file("vestrin.log"), "old\r\n");
}

// A few thousand announcements against a table of a few thousand DOKs without index. Progress
// shows at once here (DOKIMPORT_PROGRESS_DELAY_MS=0), as these steps take less than the half
// second after which a user would see it; what the program wrote to the terminal is recorded,
// as the steps pass faster than the screen can be polled.
TEST(WholeRun, ProgressWhileTheIndexIsBuiltAndTheSummaryAfter) {
  TmuxRun t("progress");
  std::vector<DokRow> rows;
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    const std::string dok = "K" + std::to_string(i);
    rows.emplace_back("D", dok, "Ort " + std::to_string(i), dok + ":DL1OLD", "");
    // Every other announcement names a known DOK, the rest new ones.
    input += (i % 2 == 0 ? dok : "N" + std::to_string(i)) + ";Anlass;DL2NEW;;;B01\r\n";
  }
  make_dok_table(t.dir(), rows);
  write_file(t.dir() / "0in.txt", input);
  t.start("", true, "DOKIMPORT_PROGRESS_DELAY_MS=0");
  ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.record_output();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  // The final screen as it always is: the index message, the prompt, no progress line.
  EXPECT_EQ(t.row(22), ".. create DOK.ntx");
  EXPECT_EQ(t.row(23), "");
  EXPECT_EQ(t.row(24), "End ==> any key");
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  ASSERT_TRUE(t.wait_for("Log file:           vestrin.log")) << t.screen();
  EXPECT_NE(t.screen().find("Records read:       3000\nAlready there:      1500\n"
                            "New records:        1500\nCall signs updated: 1500\n"
                            "Memos updated:      1500\n"),
            std::string::npos)
      << t.screen();

  // On the terminal, in this order: the index message, the progress of the build, of the merge,
  // and the prompt.
  std::string out = t.stream();
  for (int waited = 0; out.find("End ==> any key") == std::string::npos && waited < 5000;
       waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pipe may lag the pane
    out = t.stream();
  }
  const size_t message = out.find(".. create DOK.ntx");
  const size_t building = out.find("Building index DOK.ntx");
  const size_t merging = out.find("Merging announcements");
  const size_t prompt = out.find("End ==> any key");
  ASSERT_NE(message, std::string::npos) << out.size();
  ASSERT_NE(building, std::string::npos) << out.size();
  ASSERT_NE(merging, std::string::npos) << out.size();
  ASSERT_NE(prompt, std::string::npos) << out.size();
  EXPECT_LT(message, building);
  EXPECT_LT(building, merging);
  EXPECT_LT(merging, prompt);
  EXPECT_NE(out.find("/3000", building), std::string::npos);
  std::string check;
  EXPECT_TRUE(index_checks(t.dir(), &check)) << check;
}

TEST(WholeRun, SampleDirectory) {
  TmuxRun t("sample");
  const testing::ProcessResult sample =
      run_process({kDoktool, "sample", t.dir().string()}, {.merge_stderr = true});
  ASSERT_EQ(sample.status, 0) << sample.out;
  t.start();
  ASSERT_TRUE(t.wait_for("dok.dbf")) << t.screen();
  // The announcements file of the sample: pick it by its first letter.
  t.keys("s");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  t.keys("Enter");
  EXPECT_EQ(t.exit_code(), 0);
  // The sample's six announcements: two known DOKs with a new call sign, four new ones.
  const std::string log = t.file("vestrin.log");
  EXPECT_TRUE(log.ends_with(counts(6, 2, 4, 2, 2))) << log;
  EXPECT_EQ(log.find("rejected"), std::string::npos) << log;
  std::string check;
  EXPECT_TRUE(index_checks(t.dir(), &check)) << check;
  // The independent reader sees the 37 records of the sample and the four new ones.
  const std::string listing = oracle(t.dir() / "dok.dbf");
  EXPECT_EQ(records_of(listing).size(), 41u) << listing;
  EXPECT_NE(listing.find("D|HAM25|Große Funkausstellung am See|2025-06-26|2025-06-28|P33:DF0HAM|T|"
                         "DL|Sonder-DOK: HAM25\\rGroße Funkausstellung am See\\r\\rDF0HAM  P33   "
                         "26.06.2025-28.06.2025|\n"),
            std::string::npos)
      << listing;
}

// What the directory holds, without following links or reading devices and FIFOs.
std::map<std::string, std::string> snapshot(const fsys::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fsys::directory_iterator(dir)) {
    const auto st = e.symlink_status();
    const std::string name = e.path().filename();
    if (fsys::is_symlink(st)) {
      out[name] = "link to " + fsys::read_symlink(e.path()).string();
    } else if (fsys::is_regular_file(st)) {
      out[name] = read_file(e.path());
    } else {
      out[name] = "not a file";
    }
  }
  return out;
}

// Files that are not what they seem, failures that used to pass for success, a second import,
// unusable terminals and names that are escape sequences: each run ends with exit code 1 after
// telling the user why, and (unless said otherwise) the directory is exactly as before.
TEST(WholeRun, HostileCases) {
  const std::string in = "A01;x;DL2BBB;;;A01\r\n";
  const auto with_dok = [&](TmuxRun& t) {
    make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
    write_file(t.dir() / "vestrin.log", "previous run\r\n");
  };
  const auto twin = [&](const std::string& target) {
    return [&, target](TmuxRun& t) {
      with_dok(t);
      write_file(t.dir() / "0in", in);
      fsys::create_symlink(target, t.dir() / "0in.txt");
    };
  };
  int held = -1;  // a lock another program holds during one case
  const auto hold = [&](const fsys::path& p, bool directory) {
    held = ::open(p.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  };
  std::string random;
  uint32_t x = 7;
  for (int i = 0; i < 200000; ++i)
    random += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);

  struct Case {
    const char* name;
    std::function<void(TmuxRun&)> setup;
    const char* first_entry;  // shown first in the list, chosen with Enter; null: no list
    const char* shown;        // on the screen (the box or the message), or in standard error
    const char* key;          // ends the box or message; null: nothing is shown on the screen
    bool unchanged = true;
    const char* env = "";          // for env(1), as TmuxRun::start takes it
    const char* report = nullptr;  // in standard error
    // The refusal of a chosen file: the key brings the file list back, Esc there ends the run.
    bool back_to_list = false;
  } cases[] = {
      {"sample directory: the DOK table itself",
       [&](TmuxRun& t) {
         ASSERT_EQ(run_process({kDoktool, "sample", t.dir().string()}).status, 0);
       },
       "dok.dbf", "is not an announcements text: it holds binary data,", "Enter", true, "", nullptr,
       true},
      {"random bytes",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", random);
       },
       "0in.txt", "is not an announcements text: it holds binary data,", "Enter", true, "", nullptr,
       true},
      {"prose, in German",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "language.ini", "Deutsch\r\n");
         write_file(t.dir() / "0in.txt", "Hallo,\r\nhier die Liste.\r\n");
       },
       "0in.txt", "ist kein Text mit Ankündigungen: keine Zeile enthält", "Enter", true, "",
       nullptr, true},
      {".txt twin links to /dev/zero", twin("/dev/zero"), "0in",
       "(DOS Error 1920: not a regular file)", "q"},
      {".txt twin links outside", twin("/etc/passwd"), "0in", "Error SDF/1001  Open error: 0in.txt",
       "q"},
      {".txt twin is a FIFO",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in", in);
         ASSERT_EQ(::mkfifo((t.dir() / "0in.txt").c_str(), 0644), 0);
       },
       "0in", "(DOS Error 1920: not a regular file)", "q"},
      {"farben.mem links to /dev/zero",
       [&](TmuxRun& t) {
         with_dok(t);
         fsys::create_symlink("/dev/zero", t.dir() / "farben.mem");
       },
       nullptr, "Error BASE/2005  Open error: farben", "q"},
      {"dok.dbt links to /dev/zero",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         fsys::rename(t.dir() / "dok.dbt", t.dir() / "saved.dbt");
         fsys::create_symlink("/dev/zero", t.dir() / "dok.dbt");
       },
       "0in.txt", "(DOS Error 1920: not a regular file)", "q", false},
      {"input held by another program",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         hold(t.dir() / "0in.txt", false);
       },
       "0in.txt", "Error SDF/1001  Open error: 0in.txt", "q"},
      {"dok.dbf read-only",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         fsys::permissions(t.dir() / "dok.dbf", fsys::perms::owner_write,
                           fsys::perm_options::remove);
       },
       "0in.txt", "Error DBFNTX/1001  Open error: dok.dbf", "q"},
      {"dok.dbf held by another program",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         hold(t.dir() / "dok.dbf", false);
       },
       "0in.txt", "(DOS Error 32)", "q"},
      {"vestrin.log read-only",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         fsys::permissions(t.dir() / "vestrin.log", fsys::perms::owner_write,
                           fsys::perm_options::remove);
       },
       "0in.txt", "Error BASE/2006  Write error: vestrin.log", "q"},
      {"another import in the directory",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0in.txt", in);
         hold(t.dir(), true);
       },
       nullptr, "Another import is running in this directory.", "Enter", true, "",
       "dokimport: Another import is running in this directory. Nothing was changed.\n"},
      {"TERM unset", [&](TmuxRun& t) { with_dok(t); }, nullptr, nullptr, nullptr, true, "-u TERM",
       "dokimport: the environment variable TERM is not set; it names the terminal type"},
      {"TERM=dumb", [&](TmuxRun& t) { with_dok(t); }, nullptr, nullptr, nullptr, true, "TERM=dumb",
       "dokimport: the terminal type \"dumb\" (TERM) cannot move the cursor"},
      {"file name with escape sequences",
       [&](TmuxRun& t) {
         with_dok(t);
         write_file(t.dir() / "0\x1b]0;owned\x07\x1b[41m", in);
       },
       "0", "Error SDF/1001  Open error: 0", "q", true, "",
       "Open error: 0^[]0;owned^G^[[41m.txt (DOS Error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxRun t(std::string("hostile_") + std::to_string(&c - cases));
    c.setup(t);
    const auto before = snapshot(t.dir());
    const std::string dbf = t.file("dok.dbf");
    t.start("", true, c.env);
    if (c.first_entry != nullptr) {
      ASSERT_TRUE(t.wait_for("║" + std::string(c.first_entry))) << t.screen();
      t.keys("Enter");
    }
    if (c.key != nullptr) {
      EXPECT_TRUE(t.wait_for(c.shown)) << t.screen();
      t.keys(c.key);
    }
    if (c.back_to_list) {
      EXPECT_TRUE(t.wait_for("CSV")) << t.screen();  // the instruction beside the list
      t.keys("Escape");
      EXPECT_EQ(t.exit_code(), 0) << t.screen();
      EXPECT_EQ(t.stderr_text(), "");
    } else {
      EXPECT_EQ(t.exit_code(), 1) << t.screen();
    }
    if (c.report != nullptr) {
      EXPECT_NE(t.stderr_text().find(c.report), std::string::npos) << t.stderr_text();
    }
    EXPECT_EQ(t.stderr_text().find('\x1b'), std::string::npos) << "raw escape in the report";
    if (held >= 0) ::close(std::exchange(held, -1));
    if (c.unchanged) {
      EXPECT_EQ(snapshot(t.dir()), before);
    } else {
      EXPECT_EQ(t.file("dok.dbf"), dbf);
    }
  }
}

// Damage that an import would only meet half way is found before it changes anything: the box
// names it (with the repair hint for the index, one sentence), Quit ends the run, and the
// tables, the previous log and the directory are as they were.
TEST(WholeRun, DamagedTablesStopTheRunBeforeAnythingChanges) {
  // B02 matches first; Z09's entry, in an index of four records for a table of three, would
  // only be met behind that write.
  const std::string in = "B02;x;DL2NEW;;;B99\r\nZ09;neu;DL3NEW;;;Z01\r\n";
  const std::vector<DokRow> rows = {{"D", "A01", "Alpha", "A01:DL1AAA", "alt"},
                                    {"D", "B02", "Bravo", "B02:DL2BBB", "alt"},
                                    {"D", "C03", "Charlie", "C03:DL3CCC", "alt"}};
  const auto index_of = [&](TmuxRun& t, std::vector<DokRow> other) {
    const fsys::path dir = t.dir() / "other";
    fsys::create_directories(dir);
    make_dok_table(dir, other);
    ASSERT_EQ(run_process({kDoktool, "reindex", "dok"}, {.cwd = dir.string()}).status, 0);
    fsys::copy_file(dir / "dok.ntx", t.dir() / "dok.ntx", fsys::copy_options::overwrite_existing);
    fsys::remove_all(dir);
  };
  const auto set_byte = [](const fsys::path& p, size_t at, char b) {
    std::string bytes = read_file(p);
    bytes[at] = b;
    write_file(p, bytes);
  };
  struct Case {
    const char* name;
    std::function<void(TmuxRun&)> damage;
    std::vector<const char*> shown;
  } cases[] = {
      {"an index entry for a record the table lacks",
       [&](TmuxRun& t) {
         std::vector<DokRow> more = rows;
         more.push_back({"D", "Z09", "Zulu", "Z09:DL9ZZZ", ""});
         index_of(t, more);
       },
       {"Error DBFNTX/1012  Corruption detected (the index does",
        "not fit its table: doktool reindex dok rebuilds it):", "dok.ntx"}},
      {"an index without the entry of a record",
       [&](TmuxRun& t) {
         index_of(t, {rows[0], rows[1]});
       },
       {"not fit its table: doktool reindex dok rebuilds it):"}},
      {"an index padded by part of a page",
       [&](TmuxRun& t) {
         ASSERT_EQ(run_process({kDoktool, "reindex", "dok"}, {.cwd = t.dir().string()}).status, 0);
         write_file(t.dir() / "dok.ntx", t.file("dok.ntx") + std::string(100, '\0'));
       },
       {"not fit its table: doktool reindex dok rebuilds it):"}},
      {"a record length that is not the fields' sum",
       [&](TmuxRun& t) {
         set_byte(t.dir() / "dok.dbf", 10, static_cast<char>(t.file("dok.dbf")[10] + 1));
       },
       {"Error DBFNTX/1012", "dok.dbf"}},
      {"a header count beyond the file",
       [&](TmuxRun& t) { set_byte(t.dir() / "dok.dbf", 4, 9); },
       {"Error DBFNTX/1012", "dok.dbf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxRun t(std::string("damaged_") + std::to_string(&c - cases));
    make_dok_table(t.dir(), rows);
    c.damage(t);
    write_file(t.dir() / "0in.txt", in);
    write_file(t.dir() / "vestrin.log", "previous run\r\n");
    const auto before = snapshot(t.dir());
    t.start();
    ASSERT_TRUE(t.wait_for("0in.txt")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Quit")) << t.screen();
    for (const char* text : c.shown)
      EXPECT_NE(t.screen().find(text), std::string::npos) << text << "\n" << t.screen();
    t.keys("q");
    EXPECT_EQ(t.exit_code(), 1) << t.screen();
    EXPECT_EQ(snapshot(t.dir()), before);  // tables, log and directory as they were
  }
}

}  // namespace
}  // namespace dok

namespace dok {
namespace {

// The three files of the DOK table ("-" for a missing one).
std::string dok_files(const fsys::path& dir) {
  std::string out;
  for (const char* name : {"dok.dbf", "dok.dbt", "dok.ntx"})
    out += std::string(name) + "=" +
           (fsys::exists(dir / name) ? read_file(dir / name) : std::string("-")) + "\n";
  return out;
}

// An import finished, then undone: the table's three files as before it, byte for byte (the
// index it built removed); a second undo has nothing to undo. After another import and another
// program's change to a record that import changed, the undo refuses, names the file and changes
// nothing.
TEST(WholeRun, UndoGivesBackTheTableUntilItChanges) {
  TmuxRun t("undo");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"},
                           {"D", "B02", "Bravo", "B02:DL2BBB", "Bravo memo"}});
  write_file(t.dir() / "0in.txt", "A01;x;DL2NEW;;;A99\r\nZ09;neu;DL3NEW;;;Z01\r\n");
  const std::string before = dok_files(t.dir());
  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  const std::string after = dok_files(t.dir());
  ASSERT_NE(after, before);
  EXPECT_TRUE(t.exists("dok.jnl"));

  testing::ProcessResult r = doktool(t.dir(), {"undo", "dok"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "dok.jnl: last import undone, dok.dbf, dok.dbt and dok.ntx as before it\n");
  EXPECT_EQ(dok_files(t.dir()), before);
  EXPECT_FALSE(t.exists("dok.jnl"));
  r = doktool(t.dir(), {"undo", "dok"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("dok.jnl: there is no import to undo"), std::string::npos) << r.out;
  EXPECT_EQ(dok_files(t.dir()), before);

  // The same import again gives the same files; then another program changes the record the
  // import added a call sign to.
  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  EXPECT_EQ(dok_files(t.dir()), after);
  {
    auto disk = make_posix_file_system(t.dir().string());
    ScriptedFaultHandler faults;
    TableEnv env{*disk, faults, [] { return CivilDate{2025, 1, 2}; }};
    auto table = DbfTable::open(env, "dok");
    ASSERT_NE(table, nullptr);
    table->go_to(1);
    table->put(static_cast<size_t>(table->field_index("ORTVERBAND")), Value::text("Anders"));
    EXPECT_TRUE(table->close());
  }
  const std::string changed = dok_files(t.dir());
  r = doktool(t.dir(), {"undo", "dok"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "doktool undo: dok.dbf: it was changed after the import: nothing was undone\n");
  EXPECT_EQ(dok_files(t.dir()), changed);
}

// Records another program left beyond the header's count are cut by the import, but they are
// in the journal first: the undo gives them back with the rest.
TEST(WholeRun, RecordsBeyondTheCountAreCutAndTheUndoGivesThemBack) {
  TmuxRun t("beyond");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"},
                           {"D", "B02", "Bravo", "B02:DL2BBB", "Bravo memo"}});
  {
    // The header counts one record less: the second stands beyond the count.
    std::string dbf = t.file("dok.dbf");
    ASSERT_EQ(static_cast<unsigned char>(dbf[4]), 2);
    dbf[4] = 1;
    write_file(t.dir() / "dok.dbf", dbf);
  }
  write_file(t.dir() / "0in.txt", "A01;x;DL2NEW;;;A99\r\n");
  const std::string before = dok_files(t.dir());
  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  EXPECT_NE(t.file("vestrin.log").find("dok.dbf: interrupted append undone"), std::string::npos)
      << t.file("vestrin.log");
  EXPECT_NE(dok_files(t.dir()), before);

  testing::ProcessResult r = doktool(t.dir(), {"undo", "dok"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dok_files(t.dir()), before);
}

// An import that did not finish (its journal without the commit mark, as a power failure leaves
// it) is undone by the next import, which says so in the log and then imports as usual; doktool
// check does the same undo.
TEST(WholeRun, AnUnfinishedImportIsUndoneFirst) {
  TmuxRun t("rollback");
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  write_file(t.dir() / "0in.txt", "A01;x;DL2NEW;;;A99\r\nZ09;neu;DL3NEW;;;Z01\r\n");
  const fsys::path saved = t.dir().parent_path() / "saved";
  fsys::create_directories(saved);
  for (const char* name : {"dok.dbf", "dok.dbt"}) fsys::copy_file(t.dir() / name, saved / name);
  const std::string before = dok_files(t.dir());
  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  const std::string after = dok_files(t.dir());
  // The journal as it stood before its commit mark, the last record: its header, three files'
  // existence, size and checksum, its check.
  constexpr size_t kCommitMark = kRecordHeaderSize + 3 * (1 + 8 + 8) + kRecordCheckSize;
  const std::string journal = t.file("dok.jnl");
  ASSERT_GT(journal.size(), kCommitMark);
  const std::string unfinished = journal.substr(0, journal.size() - kCommitMark);

  write_file(t.dir() / "dok.jnl", unfinished);
  // The table had no index before the import: the check then finds none.
  testing::ProcessResult r = doktool(t.dir(), {"check", "dok"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "dok.jnl: unfinished import undone, dok.dbf, dok.dbt and dok.ntx as before it\n");
  EXPECT_EQ(dok_files(t.dir()), before);

  t.start();
  EXPECT_EQ(choose_first_and_finish(t), 0);
  write_file(t.dir() / "dok.jnl", unfinished);
  t.start();
  EXPECT_TRUE(t.wait_for("0in.txt")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("End ==> any key")) << t.screen();
  // The rollback removed the index the import had made, so the run builds it again: its message
  // stands above the rollback's line, which stays whole.
  EXPECT_NE(t.screen().find(".. create DOK.ntx"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("dok.jnl: unfinished import undone, dok.dbf, dok.dbt and dok.ntx as "
                            "before it"),
            std::string::npos)
      << t.screen();
  t.keys("x");
  EXPECT_EQ(t.exit_code(), 0);
  EXPECT_EQ(dok_files(t.dir()), after);
  EXPECT_NE(t.file("vestrin.log")
                .find("dok.jnl: unfinished import undone, dok.dbf, dok.dbt and dok.ntx as "
                      "before it\r\n"),
            std::string::npos)
      << t.file("vestrin.log");

  // A journal that does not fit: the table was replaced meanwhile by one of another layout.
  write_file(t.dir() / "dok.jnl", unfinished);
  make_dok_table(t.dir(), {{"D", "A01", "Alpha", "A01:DL1AAA", "DL1AAA"}});
  {
    std::string dbf = t.file("dok.dbf");
    dbf[32 + 11] = 'N';  // the first field's type
    write_file(t.dir() / "dok.dbf", dbf);
  }
  const auto untouched = snapshot(t.dir());
  r = doktool(t.dir(), {"check", "dok"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("DBFNTX/1030"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dok.dbf"), std::string::npos) << r.out;
  EXPECT_TRUE(snapshot(t.dir()) == untouched) << "the misfit journal changed the directory";
}

}  // namespace
}  // namespace dok
