/*
 * Drives staging_pass on input files put into a RunFixture and checks what it leaves: the records
 * of tempdok, the log, the file of rejected lines, the counters and the faults raised.
 * read_tempdok looks at the result right after staging, while stage carries a text on through the
 * merge and the summary and collects the outcome of the whole run. Several tests loop over a table
 * of cases with a fresh fixture for each. Faults are answered from a scripted list; where no
 * answer is left the run ends in Quit, which reaches the test as RunQuit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "console/keys.h"
#include "tables/create_dbf.h"
#include "tables/journal_format.h"
#include "testing/crash_file_system.h"
#include "testing/run_fixture.h"

namespace dok {
namespace {

// One record of tempdok as the table gives it back: the texts are still padded with blanks to
// their field widths, the dates are day numbers with 0 for an empty date.
struct Staged {
  std::string dok, anlass, calls;
  int32_t from, to;
  std::string b_dok;
};

// Opens tempdok in work area 1, walks it from the top to the end and closes it again, so it can be
// called twice in a row, as the encoding test does, and leaves the area free for what runs next.
// Call it only after staging_pass has returned, because the pass creates the table.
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

// Gives a text as a character field of width n holds it: pad("A01", 20) is A01 followed by 17
// blanks. A text longer than n is cut to n, so an expected value has to fit its field.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(StagingPass, ChosenNameInOurCodePageOpensTheFileOnDisk) {
  RunFixture f;
  // The literals are split before the e because it is a hex digit and would otherwise be taken
  // into the escape in front of it. The same name is written twice in this test: on disk ü is the
  // UTF-8 pair C3 BC, while in the chosen name it is the single code-page byte 81.
  f.write_file(
      "Gr\xC3\xBC\xC3\x9F"
      "e.csv",
      "A01;x;Q9XYZ;;;B05\r\n");  // "Grüße.csv" as stored
  f.run().input =
      "Gr\x81\xE1"
      "e.csv";  // as the chooser gives it
  staging_pass(f.run());
  EXPECT_TRUE(f.faults().faults.empty());
  EXPECT_EQ(read_tempdok(f).size(), 1u);
}

TEST(StagingPass, LinesBecomeRecords) {
  RunFixture f;
  // The second line has eight fields, the last two empty, and is still staged; its two-digit years
  // fall into different centuries, 20 into 2020 and 99 into 1999, and a last day before the first
  // day is no reason to refuse it. The third line has one date left empty and one of points and
  // blanks only, and a second DOK of exactly 10 characters, the full width of its field.
  f.write_file("ann.txt",
               "A01;Fest mit \xE4;Q9XYZ;01.03.2020;31.12.2020;B05\r\n"
               " A01 ;x;y;01.03.20;01.03.99;z;;\r\n"
               "x;y;z;;.  .;" +
                   std::string(10, 'w') + "\r\n");
  f.write_file("vestrin.log", "old log\r\n");
  f.run().input = "ann.txt";
  EXPECT_TRUE(staging_pass(f.run()));

  EXPECT_FALSE(f.exists("tempsatz.dbf"));
  EXPECT_FALSE(f.exists("strukt.dbf"));
  EXPECT_FALSE(f.exists("vestrin.log"));  // nothing rejected, nothing traced yet
  EXPECT_TRUE(f.faults().faults.empty());
  // The pass has to give its work areas back: read_tempdok opens tempdok in area 1 straight after
  // this.
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(f.areas().area(n).in_use()) << n;

  const auto r = read_tempdok(f);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].dok, pad("A01", 20));
  EXPECT_EQ(r[0].anlass, pad("Fest mit \x84", 100));  // Windows ä became the code-page byte
  EXPECT_EQ(r[0].calls, pad("Q9XYZ", 15));
  EXPECT_EQ(r[0].from, day_number(2020, 3, 1));
  EXPECT_EQ(r[0].to, day_number(2020, 12, 31));
  EXPECT_EQ(r[0].b_dok, pad("B05", 10));

  EXPECT_EQ(r[1].dok, pad(" A01 ", 20));  // blanks stay at this stage
  EXPECT_EQ(r[1].from, day_number(2020, 3, 1));
  EXPECT_EQ(r[1].to, day_number(1999, 3, 1));
  EXPECT_EQ(r[1].b_dok, pad("z", 10));  // the empty fields a spreadsheet adds are dropped

  EXPECT_EQ(r[2].from, 0);  // empty date texts
  EXPECT_EQ(r[2].to, 0);
  EXPECT_EQ(r[2].b_dok, std::string(10, 'w'));
}

// A whole run (staging, merge, summary) over `text` into the small DOK table (DOK 5 wide): the
// rejection lines of its log, the DOKs it staged, the DOKs of the table after it with their
// memos, its log and its summary.
struct Staging {
  std::vector<std::string> log;  // the lines of rejected input lines
  std::vector<std::string> doks;
  std::vector<std::pair<std::string, std::string>> table;  // DOK, memo
  std::string full_log;
  std::string summary;
  // Both counters are copied once the run has ended, so they also show that the merge and the
  // summary left them as staging counted them.
  uint64_t rejected = 0;
  uint64_t empty = 0;
  // The full records behind doks, with their padding, for tests that look at more than the DOK.
  std::vector<Staged> staged;
};
// Runs the three steps in the order of a real run and gathers what each leaves. The order matters:
// the closing key is queued before the steps that may wait for it, and the log is read only after
// end_run, when all its lines are expected to be there. The summary and the counters come from the
// run itself, the rest from the files. Work area 1 serves tempdok and area 3 the DOK table; both
// are closed again here.
Staging stage(const std::string& text, bool german = false) {
  RunFixture f;
  make_small_dok_table(f.fs(), {});
  f.write_file("ann.txt", text);
  f.run().input = "ann.txt";
  if (german) f.run().settings.english = false;
  // What staging found out about the DOK table is handed on to the merge. If the pass returns
  // nothing, the check below records the failure and the default value lets the remaining steps
  // run.
  const std::optional<TableCheck> check = staging_pass(f.run());
  EXPECT_TRUE(check);
  Staging out;
  // Read before the merge starts, so it shows what staging alone has written.
  out.staged = read_tempdok(f);
  for (const auto& r : out.staged) out.doks.push_back(trimmed(r.dok));
  f.term().type({'x'});  // the closing key
  merge_pass(f.run(), check.value_or(TableCheck{}));
  run_summary(f.run());
  f.end_run();
  EXPECT_TRUE(f.faults().faults.empty());
  out.full_log = f.read_file("vestrin.log");
  // Cuts the log at each CR LF. The condition sets end before the body or the step uses it, and a
  // rest without a line end is not looked at. Only lines with one of the three markers are kept,
  // English or German, so trace lines and the merge's own lines do not disturb the comparison;
  // those stay available in full_log.
  for (size_t at = 0, end; (end = out.full_log.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    const std::string line = out.full_log.substr(at, end - at);
    if (line.find(" rejected: ") != std::string::npos ||
        line.find(" abgewiesen: ") != std::string::npos ||
        line.find(" skipped: ") != std::string::npos)
      out.log.push_back(line);
  }
  // The table is opened afresh after the end of the run, so the records come from what the
  // finished run left in the files.
  WorkAreas& wa = f.areas();
  wa.select(3);
  EXPECT_TRUE(wa.open("dok"));
  for (wa.current().go_top(); !wa.current().eof(); wa.current().skip(1))
    out.table.emplace_back(trimmed(wa.current().get("DOK").as_text()),
                           wa.current().get("DOK_MEMO").as_text());
  wa.close(3);
  out.summary = f.run().user_summary;
  out.rejected = f.run().counts.rejected;
  out.empty = f.run().counts.empty;
  return out;
}

// All cases go into one file and through one run, so a line that upset the reading would also
// spoil the cases after it. The sound tail supplies five fields and a case puts its DOK in front.
// Several cases sit on the two sides of a limit: JUBIL has 5 characters and passes, JUBILA has 6
// and does not; an occasion of 100 characters passes, one of 101 does not. A tab inside a line is
// shown in the log as ^I.
TEST(StagingPass, EachLineIsStagedWholeOrRejectedWithItsReason) {
  const std::string sound = ";Fest;DL0AB;01.01.2026;31.12.2026;B05";
  const struct {
    std::string line;
    std::string reason;    // empty: staged; "-": skipped as an empty line
    std::string dok = "";  // the staged DOK where it is not the text before the first ";"
  } cases[] = {
      {"A01" + sound, ""},
      {"", "-"},
      {"   \t ", "-"},
      {";;;", "-"},
      {";;;;;", "-"},
      {" ; ;\t;;;;;", "-"},
      {"XYZ", "fewer than six fields: !XYZ!"},
      {"A01;Fest;DL0AB;01.01.2026;31.12.2026",
       "fewer than six fields: "
       "!A01;Fest;DL0AB;01.01.2026;31.12.2026!"},
      {"A02" + sound + ";x", "more than six fields: !A02" + std::string(sound) + ";x!"},
      {"A03" + sound + "; ;", ""},
      {";x;;;;", "no DOK: !;x;;;;!"},
      {"  " + sound, "no DOK: !  " + sound + "!"},
      {"A 1" + sound, "blank in the DOK: !A 1" + sound + "!"},
      {"A\t1" + sound, "control character in the DOK: !A^I1" + sound + "!"},
      {"JUBIL" + sound, ""},
      {"JUBILA" + sound, "DOK longer than 5 characters: !JUBILA" + sound + "!"},
      {"  B05  " + sound, ""},
      {"C01;" + std::string(101, 'x') + ";DL0AB;;;B05",
       "occasion longer than 100 characters: !C01;" + std::string(101, 'x') + ";DL0AB;;;B05!"},
      {"C02;" + std::string(100, 'x') + ";DL0AB;;;B05", ""},
      {"C03;Fest;;;;B05", "no call sign: !C03;Fest;;;;B05!"},
      {"C04;Fest;DL0 AB;;;B05", "blank in the call sign: !C04;Fest;DL0 AB;;;B05!"},
      {"C05;Fest;DL0\tAB;;;B05", "control character in the call sign: !C05;Fest;DL0^IAB;;;B05!"},
      {"C06;Fest;DL0ABCDEFGHIJKLM;;;B05",
       "call sign longer than 15 characters: !C06;Fest;DL0ABCDEFGHIJKLM;;;B05!"},
      {"C07;Fest;DL0AB;;;B0512345678",
       "second DOK longer than 10 characters: "
       "!C07;Fest;DL0AB;;;B0512345678!"},
      {"C08;Fest;DL0AB;31.02.2026;;B05",
       "first day is not a date (expected DD.MM.YYYY, DD.MM.YY or YYYY-MM-DD): "
       "!C08;Fest;DL0AB;31.02.2026;;B05!"},
      {"C09;Fest;DL0AB;;xx.yy.zzzz;B05",
       "last day is not a date (expected DD.MM.YYYY, DD.MM.YY or YYYY-MM-DD): "
       "!C09;Fest;DL0AB;;xx.yy.zzzz;B05!"},
      {"C10;Fest;DL0AB; .  . ;01.03.20;B05", ""},
      {"C11;Fest;DL0AB;2026-06-07;2026-06-07 00:00:00;B05", ""},
      {"C12;Fest;DL0AB;2026-02-30;;B05",
       "first day is not a date (expected DD.MM.YYYY, DD.MM.YY or YYYY-MM-DD): "
       "!C12;Fest;DL0AB;2026-02-30;;B05!"},
      {"C13;Fest;DL0AB;;2026-06-07 12:00;B05",
       "last day is not a date (expected DD.MM.YYYY, DD.MM.YY or YYYY-MM-DD): "
       "!C13;Fest;DL0AB;;2026-06-07 12:00;B05!"},
      // Spreadsheet quoting: "" is one quote, ";" inside quotes is text, blanks around go.
      {"\"E01\";\"Fest; mit \"\"Gast\"\"\";\"DL0AB\";01.01.2026;31.12.2026;\"B05\"", "", "E01"},
      {" \"E02\" ;Fest;DL0AB;;;B05", "", "E02"},
      {"E03;Fest;DL0AB;;;B05;\"\"", ""},
      {"E04;\"Der \"Funktag\" 2026\";DL0AB;;;B05",
       "field 2: text after the closing quote at column 11: "
       "!E04;\"Der \"Funktag\" 2026\";DL0AB;;;B05!"},
      {"\"E05;Fest;DL0AB;;;B05", "field 1: quote not closed: !\"E05;Fest;DL0AB;;;B05!"},
      {"E06;Fest;DL0AB;;;B05;\"x\"", "more than six fields: !E06;Fest;DL0AB;;;B05;\"x\"!"},
      {"E\"7;Der \"Funktag\";DL0AB;;;B05", "", "E\"7"},  // a quote inside a field is text
      {"D01;" + std::string(260, 'y') + ";DL0AB;;;B05", "(its first 256 characters)"},
      {"D02" + sound, ""},  // after a long line, the next one starts where it should
  };
  std::string text;
  std::vector<std::string> want_log, want_doks;
  int n = 0;
  for (const auto& c : cases) {
    // Counted for every case, the skipped empty lines too, because the log names a line by its
    // position in the file, beginning with 1. Inserting a case therefore moves the numbers of
    // those after it by itself.
    ++n;
    text += c.line + "\r\n";
    if (c.reason.empty()) {
      // Without a DOK of its own, the case expects the trimmed text before the first semicolon: "
      // B05  " followed by the sound tail gives B05. Quoted fields need the explicit value, since
      // the quotes are not staged.
      want_doks.push_back(c.dok.empty() ? trimmed(c.line.substr(0, c.line.find(';'))) : c.dok);
    } else if (c.reason != "-") {
      std::string shown = c.reason;
      // An overlong line is logged with its beginning only, so the reason given in the case just
      // has to be non-empty and is replaced here. The D01 line has 4 + 260 + 12 = 276 characters
      // and is shown up to the 256th, followed by three points.
      if (c.line.size() > 256)
        shown = "line longer than 256 characters: !" + c.line.substr(0, 256) + "...!";
      want_log.push_back("Line " + std::to_string(n) + " rejected: " + shown);
    }
  }
  const Staging got = stage(text);
  EXPECT_EQ(got.doks, want_doks);
  // The five cases marked "-": a line without characters, one of blanks and a tab, and three with
  // nothing but separators and blanks, whatever the number of fields. They are counted apart from
  // the rejected lines and leave no line in the log.
  EXPECT_EQ(got.empty, 5u);
  // The quotes of a quoted field are no part of its value.
  const auto e01 = std::find_if(got.staged.begin(), got.staged.end(),
                                [](const Staged& r) { return trimmed(r.dok) == "E01"; });
  // Stops the test if the record is not there, since the lines below dereference the iterator.
  ASSERT_NE(e01, got.staged.end());
  EXPECT_EQ(trimmed(e01->anlass), "Fest; mit \"Gast\"");
  EXPECT_EQ(trimmed(e01->calls), "DL0AB");
  EXPECT_EQ(trimmed(e01->b_dok), "B05");
  // The sizes have to agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(got.log.size(), want_log.size());
  for (size_t i = 0; i < want_log.size(); ++i) EXPECT_EQ(got.log[i], want_log[i]);
  EXPECT_EQ(got.rejected, want_log.size());
  // Through the merge: the table's DOKs and one new record per sound DOK it lacked, each with
  // its memo; nothing of a rejected line; the counts of the merged lines only.
  std::vector<std::string> want_table = {"A01", "B02", "C03"};
  // A DOK the table already has gets no second record. Of the 12 staged DOKs only A01 is known, so
  // 11 are appended to the 3 records and the table ends with 14, the new ones in the order of the
  // input.
  for (const std::string& d : want_doks)
    if (std::find(want_table.begin(), want_table.end(), d) == want_table.end()) {
      want_table.push_back(d);
    }
  ASSERT_EQ(got.table.size(), want_table.size());
  for (size_t i = 0; i < want_table.size(); ++i) {
    EXPECT_EQ(got.table[i].first, want_table[i]);
    // The first three records were there before the run, so only those behind them must have a
    // memo written by the merge. rfind with position 0 tests the beginning of the text, and the CR
    // after the DOK makes sure that the name ends there.
    if (i >= 3) {
      EXPECT_EQ(got.table[i].second.rfind("Sonder-DOK: " + want_table[i] + "\r", 0), 0u);
    }
  }
  // With these cases the log reports 12 records read, 1 existing and 11 new. Rejected and empty
  // lines never reach the merge and must not show up in its figures.
  EXPECT_NE(got.full_log.find("Records read             : " + std::to_string(want_doks.size()) +
                              "\r\nRecords allready exists  : 1\r\nNew records              : " +
                              std::to_string(want_table.size() - 3) + "\r\n"),
            std::string::npos)
      << got.full_log;
  // The summary gives the 22 rejected lines and the 5 empty ones separately and names both files
  // in which the user can look up the rejected ones.
  EXPECT_NE(got.summary.find("Lines rejected:     " + std::to_string(want_log.size()) +
                             " (see vestrin.log, ann.rejected.txt)\nEmpty lines skipped: 5\n"
                             "Log file:"),
            std::string::npos)
      << got.summary;

  // The same kind of rejection with the German texts, to show that the language setting reaches
  // the reason as well as the words around it.
  const Staging de = stage("XYZ\r\nA01" + sound + "\r\n", true);
  EXPECT_EQ(de.log,
            std::vector<std::string>{"Zeile 1 abgewiesen: weniger als sechs Felder: !XYZ!"});
}

TEST(StagingPass, OnlyTheFirstLineMayBeATitleRow) {
  const std::string title = "DOK;Anlass;Rufzeichen;von;bis;Zweiter DOK";
  const std::string sound = "A01;Fest;DL0AB;01.01.2026;31.12.2026;B05";
  // Empty rows above the title row do not make it a line of data.
  const Staging got = stage(";;;;;\r\n" + title + "\r\n" + sound + "\r\n" + title + "\r\n");
  EXPECT_EQ(got.doks, std::vector<std::string>{"A01"});
  EXPECT_EQ(got.log,
            (std::vector<std::string>{
                "Line 2 skipped: title row: !" + title + "!",
                "Line 4 rejected: second DOK longer than 10 characters: !" + title + "!"}));
  EXPECT_EQ(got.rejected, 1u);
  // Dates that are wrong are no titles: the line is rejected for them.
  const Staging dates = stage("A01;Fest;DL0AB;32.01.2026;von 1.1.;B05\r\n");
  EXPECT_EQ(dates.rejected, 1u);
}

// UTF-16 of the text, with its byte-order mark.
std::string utf16(std::u16string_view text, bool big_endian) {
  // Neither mark contains a zero byte, so the string can be started from a plain literal.
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  // Each unit is split into two bytes whose order depends on the flag: U+00E4 becomes 00 E4 in
  // big-endian and E4 00 in little-endian order. Units are written as they are, so a surrogate
  // without its partner gets into the file, which the tests for invalid UTF-16 need.
  for (const char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

// Each case is a whole file with the complete log and the occasions expected from it. Texts are
// expected as code-page bytes, in the log too: ä is 84 there and the euro sign D5, whatever the
// file used. A character without a place in the code page costs only its own line, shown with ? in
// its stead, and the sound lines around it are still staged. UTF-8 and UTF-16 input adds a trace
// line at the top, the single-byte encodings do not.
TEST(StagingPass, TheEncodingIsTheWholeFilesAndOnlyCodePageTextIsStaged) {
  const std::string plain_note =
      ": typographic quotes, dashes or ellipses written as ' \" - ...: !";
  const struct {
    // The columns in the expected messages count characters from 1 and leave the byte-order mark
    // out. In "A01;Fest " nine characters precede the emoji, so it is at column 10; in the case
    // with a mark and a Windows byte, the nine characters of "A01;Jubil" also put the bad byte at
    // column 10.
    const char* name;
    std::string text;
    std::vector<std::string> log;
    std::vector<std::string> occasions;  // staged, trimmed
  } cases[] = {
      {"Windows-1252", "A01;Jubil\xE4um;DL0AB;;;B05\r\n", {}, {"Jubil\x84um"}},
      // Every character of the Windows code page that ours holds, and the plain forms of the
      // typographic ones, as in UTF-8 below.
      {"Windows-1252, accents, euro, dash and quotes",
       "A01;H\xE9nin \x80 Tag \x96 Nacht;DL0AB;;;B05\r\nA02;\x84Tag der offenen "
       "T\xFCr\x93\x85;DL0AB;;;"
       "B05\r\nA03;\xC5\xF8\xA3\xA5\xB5\xE7\xF1;DL0AB;;;B05\r\n"
       // Typographic quotes are text, also in a spreadsheet's quoted field.
       "A04;\"\x84"
       "Fest\x93; mit \"\"Gast\"\"\";DL0AB;;;B05\r\n",
       {"Line 1" + plain_note + "A01;H\x82nin \xD5 Tag - Nacht;DL0AB;;;B05!",
        "Line 2" + plain_note + "A02;\"Tag der offenen T\x81r\"...;DL0AB;;;B05!",
        "Line 4" + plain_note + "A04;\"\"Fest\"; mit \"\"Gast\"\"\";DL0AB;;;B05!"},
       {"H\x82nin \xD5 Tag - Nacht", "\"Tag der offenen T\x81r\"...",
        "\x8F\x9B\x9C\xBE\xE6\x87\xA4", "\"Fest\"; mit \"Gast\""}},
      {"UTF-8, accents, euro, dash and quotes",
       "A01;H\xC3\xA9nin \xE2\x82\xAC Tag \xE2\x80\x93 Nacht;DL0AB;;;B05\r\n"
       "A02;\xE2\x80\x9ETag der offenen T\xC3\xBCr\xE2\x80\x9C\xE2\x80\xA6;DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<",
        "Line 1" + plain_note + "A01;H\x82nin \xD5 Tag - Nacht;DL0AB;;;B05!",
        "Line 2" + plain_note + "A02;\"Tag der offenen T\x81r\"...;DL0AB;;;B05!"},
       {"H\x82nin \xD5 Tag - Nacht", "\"Tag der offenen T\x81r\"..."}},
      {"Windows-1252, a character ours lacks, and a byte Windows leaves undefined",
       "A01;a\x8B"
       "b;DL0AB;;;B05\r\nA02;\x81\xE4;DL0AB;;;B05\r\nA03;x;DL0AB;;;B05\r\n",
       {"Line 1 rejected: character U+2039 at column 6, which the DOK table cannot hold: "
        "!A01;a?b;DL0AB;;;B05!",
        "Line 2 rejected: character U+0081 at column 5, which the DOK table cannot hold: "
        "!A02;?\x84;DL0AB;;;B05!"},
       {"x"}},
      // The code page of the suite's older programs: its umlauts stay what they are.
      {"code page 858",
       "A01;Jubil\x84um K\x94ln \x81\xE1;DL0AB;;;B05\r\n",
       {},
       {"Jubil\x84um K\x94ln \x81\xE1"}},
      {"UTF-16 LE",
       utf16(u"A01;Jubil\u00E4um \u20AC;DL0AB;;;B05\r\nA02;\u201EGr\u00FC\u00DFe\u201C;DL0AB;;;B05",
             false),
       {"Debug: >Input read as UTF-16<",
        "Line 2" + plain_note + "A02;\"Gr\x81\xE1" + "e\";DL0AB;;;B05!"},
       {"Jubil\x84um \xD5", "\"Gr\x81\xE1" + std::string("e\"")}},
      {"UTF-16 BE, a lone surrogate",
       utf16(u"A01;Jubil\u00E4um;DL0AB;;;B05\nA02;x\xD800y;DL0AB;;;B05\n", true),
       {"Debug: >Input read as UTF-16<",
        "Line 2 rejected: not valid UTF-16: !A02;x?y;DL0AB;;;B05!"},
       {"Jubil\x84um"}},
      {"UTF-8 with mark",
       "\xEF\xBB\xBF"
       "A01;Jubil\xC3\xA4um;DL0AB;;;B05\r\nA02;Gr\xC3\xBC\xC3\x9F"
       "e;DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<"},
       {"Jubil\x84um",
        "Gr\x81\xE1"
        "e"}},
      {"UTF-8 without mark",
       "A01;Jubil\xC3\xA4um;DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<"},
       {"Jubil\x84um"}},
      {"UTF-8, a character the code page lacks",
       "A01;Fest \xF0\x9F\x8E\x89;DL0AB;;;B05\r\nA02;Fest;DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<",
        "Line 1 rejected: character U+1F389 at column 10, which the DOK table cannot hold: "
        "!A01;Fest ?;DL0AB;;;B05!"},
       {"Fest"}},
      {"mark, then a Windows byte",
       "\xEF\xBB\xBF"
       "A01;Jubil\xE4um;DL0AB;;;B05\r\nA02;x;DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<",
        "Line 1 rejected: not valid UTF-8 (byte 0xE4 at column 10): !A01;Jubil?um;DL0AB;;;B05!"},
       {"x"}},
      {"UTF-8, 200 umlauts fit",
       "A01;" +
           [] {
             // Builds 100 umlauts, which take 200 bytes in UTF-8 but 100 in the code page. They
             // fill the occasion field exactly, which shows that the width is judged after the
             // conversion.
             std::string u;
             for (int i = 0; i < 100; ++i) u += "\xC3\xA4";
             return u;
           }() +
           ";DL0AB;;;B05\r\n",
       {"Debug: >Input read as UTF-8<"},
       {std::string(100, '\x84')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.write_file("ann.txt", c.text);
    f.run().input = "ann.txt";
    EXPECT_TRUE(staging_pass(f.run()));
    std::vector<std::string> log;
    const std::string text = f.read_file("vestrin.log");
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      log.push_back(text.substr(at, end - at));
    // The whole log is compared, unlike in stage, so an unexpected trace line or note makes the
    // case fail too.
    EXPECT_EQ(log, c.log);
    std::vector<std::string> occasions;
    // Only sound lines have a record, so a rejected line simply has no entry in the expected list.
    for (const auto& r : read_tempdok(f)) occasions.push_back(trimmed(r.anlass));
    EXPECT_EQ(occasions, c.occasions);
    for (const auto& r : read_tempdok(f)) EXPECT_EQ(trimmed(r.dok).substr(0, 1), "A");  // no mark
  }
}

TEST(StagingPass, AnInputThatCannotBeOpenedIsAFaultTheUserSees) {
  // Missing, held by another program: the open fault is shown (no quiet default). Default then
  // loads nothing (the old log is replaced all the same); Quit leaves nothing made and the old
  // log in place. (Read faults: tables/sdf_test.cpp.)
  const std::string two_lines = "A01;x;Q9XYZ;;;B05\r\nA02;y;Q9XYZ;;;B05\r\n";
  // The chosen name and the reported one differ in the first case only: a name without an
  // extension is looked up with .txt added, and the fault has to show the name that was tried.
  const struct {
    const char* what;
    const char* chosen;  // the name the list gave
    const char* file;    // the name the fault reports
    int os_code;
  } inputs[] = {
      {"missing, named without extension", "nothere", "nothere.txt", os::kFileNotFound},
      {"missing", "nothere.csv", "nothere.csv", os::kFileNotFound},
      {"held by another program", "ann.txt", "ann.txt", os::kSharingViolation},
  };
  for (const auto& in : inputs) {
    for (const bool quit : {false, true}) {
      SCOPED_TRACE(std::string(in.what) + (quit ? ", Quit" : ", Default"));
      // No answer scripted: the fault ends in Quit.
      RunFixture f(quit ? std::deque<FaultAnswer>{}
                        : std::deque<FaultAnswer>{FaultAnswer::kDefault});
      f.write_file("vestrin.log", "old\r\n");
      // This case needs a file that exists but refuses to be opened; in the other two the file is
      // simply never written.
      if (in.os_code == os::kSharingViolation) {
        f.write_file(in.chosen, two_lines);
        f.fs().refuse_open(in.chosen, 0, os::kSharingViolation);
      }
      f.run().input = in.chosen;
      if (quit) {
        EXPECT_THROW(staging_pass(f.run()), RunQuit);
        // Quit leaves the pass by an exception, so the test closes the work areas itself before it
        // looks at the files.
        f.areas().close_all();
        EXPECT_FALSE(f.exists("tempsatz.dbf"));
        EXPECT_FALSE(f.exists("tempdok.dbf"));
        EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");
      } else {
        // Default lets the pass finish: tempdok is created but has no records, and the old log is
        // gone.
        EXPECT_TRUE(staging_pass(f.run()));
        EXPECT_TRUE(read_tempdok(f).empty());
        EXPECT_FALSE(f.exists("vestrin.log"));
      }
      // Holds for both answers: the failed opening is reported once and not raised again further
      // on.
      ASSERT_EQ(f.faults().faults.size(), 1u);
      EXPECT_EQ(f.faults().faults[0].gen_code, gen::kOpen);
      EXPECT_EQ(f.faults().faults[0].os_code, in.os_code);
      EXPECT_EQ(f.faults().faults[0].file_name, in.file);
    }
  }
}

// Choosing "ann" makes the pass prefer ann.txt, which is here something other than a regular file.
// It has to be refused by its kind and not by trying to read it: /dev/zero never comes to an end,
// and opening a FIFO for reading normally waits for a writer. Falling back to the plain "ann"
// would be wrong as well, so the fault must name ann.txt and the old log must stay.
TEST(StagingPass, OnlyWhatTheListOffersIsRead) {
  // "ann" is listed; the ".txt" rule must not reach a twin the list never showed.
  struct Case {
    const char* what;
    // Returns void, which the ASSERT in the FIFO case needs. A failing ASSERT there leaves only
    // the lambda, and the test goes on.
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
    f.run().input = "ann";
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
  // The content tells which of the two files was read: "junk" has fewer than six fields and would
  // be rejected, so the one record can only come from ANN.TXT. It also shows that the added
  // extension matches in capitals.
  ok.write_file("ann", "junk");
  ok.write_file("ANN.TXT", "A01;x;Q9XYZ;;;B05\r\n");
  ok.run().input = "ann";
  staging_pass(ok.run());
  EXPECT_TRUE(ok.faults().faults.empty());
  EXPECT_EQ(read_tempdok(ok).size(), 1u);
}

TEST(StagingPass, NotAnAnnouncementsTextIsRefusedBeforeAnythingChanges) {
  std::string random;
  // A simple generator with a fixed start, so each run of the test sees the same bytes and a
  // failure can be repeated. The unsigned arithmetic wraps at 32 bits by definition, and the top
  // byte of each state is taken: the first state is 3554416254, which gives D3.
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
      // The table is made by CREATE_DBF and then closed, so the pass meets a genuine table file
      // that is not in use in any work area.
      f.areas().select(1);
      CREATE_DBF(f.areas(), "dok", 2, {"DOK", "CALLSIGNS"}, {"C", "M"}, {6, 10});
      f.areas().close_all();
    } else {
      f.write_file(name, c.bytes);
    }
    f.write_file("vestrin.log", "old\r\n");
    // Taken before the pass, so the check at the end can show that the refused input itself was
    // not changed.
    const std::string before = f.read_file(name);
    f.run().input = name;
    // The key has to be queued first, since the pass waits for it while the message is shown. That
    // no key is left afterwards proves that the message did appear.
    f.term().type({key::kEnter});         // the key that closes the message
    // A refusal is an ordinary result and not a fault: the return value is empty and nothing is
    // thrown, so the user can choose another file.
    EXPECT_FALSE(staging_pass(f.run()));  // back to the file list
    EXPECT_TRUE(f.faults().faults.empty());
    EXPECT_EQ(f.term().keys_left(), 0u);
    EXPECT_FALSE(f.exists("tempsatz.dbf"));
    EXPECT_FALSE(f.exists("tempdok.dbf"));
    EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");
    EXPECT_EQ(f.read_file(name), before);
  }
}

// The second line consists of 1,048,576 semicolons. A short line of semicolons counts as empty,
// but this one is over the 256 characters allowed and is counted as rejected; the sound line
// before it is staged as usual.
TEST(StagingPass, LongLinesAndSemicolonsOnly) {
  RunFixture f;
  f.write_file("long.txt", "A01;x;y;;;z\r\n" + std::string(1 << 20, ';') + "\n");
  f.run().input = "long.txt";
  EXPECT_TRUE(staging_pass(f.run()));
  const auto r = read_tempdok(f);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].b_dok, pad("z", 10));
  EXPECT_EQ(f.run().counts.rejected, 1u);
}

TEST(StagingPass, ALogThatCannotBeReplacedIsReported) {
  // Read-only: the user is told before anything is made; Default goes on and leaves it.
  RunFixture f({FaultAnswer::kDefault});
  f.write_file("ann.txt", "A01;x;Q9XYZ;;;B05\r\n");
  f.write_file("vestrin.log", "old\r\n");
  // Takes away just the owner's write permission and leaves the other permission bits as they are.
  std::filesystem::permissions(f.dir() / "vestrin.log", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  f.run().input = "ann.txt";
  staging_pass(f.run());
  // Stops the test if there was no fault, because the next lines look at the first entry. It is
  // the first one that counts: the log is reported before other trouble can come up.
  ASSERT_GE(f.faults().faults.size(), 1u);
  EXPECT_EQ(f.faults().faults[0].gen_code, gen::kWrite);
  EXPECT_EQ(f.faults().faults[0].file_name, "vestrin.log");
  EXPECT_EQ(f.faults().faults[0].os_code, os::kSharingViolation);
  EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");

  // The same situation without a scripted answer. The pass must end before it creates either
  // scratch table, which is what the missing files show.
  RunFixture q;  // Quit: nothing made
  q.write_file("ann.txt", "A01;x;Q9XYZ;;;B05\r\n");
  q.write_file("vestrin.log", "old\r\n");
  std::filesystem::permissions(q.dir() / "vestrin.log", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  q.run().input = "ann.txt";
  EXPECT_THROW(staging_pass(q.run()), RunQuit);
  q.areas().close_all();
  EXPECT_FALSE(q.exists("tempsatz.dbf"));
  EXPECT_FALSE(q.exists("tempdok.dbf"));
}

// The file of rejected lines repeats the bytes of the input and not the converted text, so a user
// can correct it in the same program and load it again. Each line keeps its own end, be it CR LF,
// LF, CR or LF CR, and a last line without an end gets none. A byte-order mark is repeated at the
// top if the input had one and is not added otherwise.
TEST(StagingPass, RejectedLinesAreCopiedAsTheyStandInTheFile) {
  const std::string ok = "A01;ok;DL0AB;;;B05";
  // Has 4 + 300 + 12 = 316 characters. The log shows only the first 256 of such a line, but the
  // copy has to contain all of it.
  const std::string long_line = "A02;" + std::string(300, 'o') + ";DL0AB;;;B05";
  const struct {
    const char* name;
    std::string text;
    std::string rejected;  // NAME.rejected.txt
  } cases[] = {
      // Every kind of line end, 0x1A inside a line, a last line without its end, a long line.
      {"Windows-1252",
       ok + "\r\nbad\xE4 1\n" + ok + "\rbad 2\x1A\n\r" + long_line + "\r\n" + "A03;x;;;;B05",
       "bad\xE4 1\nbad 2\x1A\n\r" + long_line + "\r\nA03;x;;;;B05"},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "bad 1\r\n" +
           ok + "\r\nbad \xC3\xA4\r\n",
       "\xEF\xBB\xBF"
       "bad 1\r\nbad \xC3\xA4\r\n"},
      {"UTF-8, a character the code page lacks",
       ok + "\nA04;J\xC3\xA4;DL0AB;;;B05\nA05;\xF0\x9F\x8E\x89;DL0AB;;;B05\n",
       "A05;\xF0\x9F\x8E\x89;DL0AB;;;B05\n"},
      {"UTF-16 LE", utf16(u"bad 1\r\nA01;ok;DL0AB;;;B05\r\nbad \u00E4\r\n", false),
       utf16(u"bad 1\r\nbad \u00E4\r\n", false)},
      {"UTF-16 BE, a lone surrogate, no end",
       utf16(u"A01;ok;DL0AB;;;B05\nA02;\xDC00;DL0AB;;;B05", true),
       utf16(u"A02;\xDC00;DL0AB;;;B05", true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.write_file("ann.txt", c.text);
    f.run().input = "ann.txt";
    EXPECT_TRUE(staging_pass(f.run()));
    EXPECT_TRUE(f.faults().faults.empty());
    EXPECT_TRUE(f.read_file("ann.rejected.txt") == c.rejected) << f.read_file("ann.rejected.txt");
    // The name is the input's with .rejected.txt in place of its extension, and the run keeps it
    // for the summary.
    EXPECT_EQ(f.run().rejected_file, "ann.rejected.txt");
  }
  // Nothing rejected: what an earlier run left goes, so it is never taken for this run's.
  RunFixture f;
  // The input is ann.csv here, yet the file to be removed is the same ann.rejected.txt that an
  // ann.txt would lead to, since the extension of the input is not part of the name.
  f.write_file("ann.csv", ok + "\r\n");
  f.write_file("ann.rejected.txt", "bad 1\r\n");
  f.run().input = "ann.csv";
  EXPECT_TRUE(staging_pass(f.run()));
  EXPECT_FALSE(f.exists("ann.rejected.txt"));
  EXPECT_EQ(f.run().rejected_file, "");
}

// A copy that cannot be written does not cost the import: after Default the pass still returns its
// result and the line stays counted as rejected, only without a file to name.
TEST(StagingPass, ARejectedLinesFileThatCannotBeWrittenIsReported) {
  RunFixture f({FaultAnswer::kDefault});
  f.write_file("ann.txt", "bad;;;;;x\r\n");
  f.write_file("ann.rejected.txt", "old\r\n");
  // Write permission is removed after the old content is in place, so the pass finds a file it may
  // not replace.
  std::filesystem::permissions(f.dir() / "ann.rejected.txt", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  f.run().input = "ann.txt";
  EXPECT_TRUE(staging_pass(f.run()));
  ASSERT_EQ(f.faults().faults.size(), 1u);
  EXPECT_EQ(f.faults().faults[0].gen_code, gen::kWrite);
  EXPECT_EQ(f.faults().faults[0].file_name, "ann.rejected.txt");
  EXPECT_EQ(f.faults().faults[0].os_code, os::kSharingViolation);
  EXPECT_EQ(f.run().rejected_file, "");  // the summary names no file that was not written
  EXPECT_EQ(f.run().counts.rejected, 1u);
}

// With tracing off the log must contain exactly the skipped title row and the rejected line. The
// title row is in the log but not in the file of rejected lines, as it is no data that would need
// correcting.
TEST(StagingPass, RejectionsAreLoggedWhateverTheTraceSwitch) {
  RunFixture f;
  f.run().settings.trace = false;  // B_DEBUG false in farben.mem
  f.write_file("ann.txt",
               "DOK;Anlass;Rufzeichen;von;bis;Zweiter DOK\r\nXYZ\r\nA01;x;DL0AB;;;B05\r\n");
  f.run().input = "ann.txt";
  EXPECT_TRUE(staging_pass(f.run()));
  EXPECT_EQ(f.read_file("vestrin.log"),
            "Line 1 skipped: title row: !DOK;Anlass;Rufzeichen;von;bis;Zweiter DOK!\r\n"
            "Line 2 rejected: fewer than six fields: !XYZ!\r\n");
  EXPECT_EQ(f.read_file("ann.rejected.txt"), "XYZ\r\n");
}

}  // namespace
}  // namespace dok

namespace dok {
namespace {

// A journal left in the folder that names files other than the table's own (outside the folder,
// by an absolute path, another table's, a file twice) stops the import before anything changed:
// the fault names dok.jnl, and no file anywhere (the table's included) is touched.
TEST(StagingPass, AJournalNamingOtherFilesStopsTheImportWithNothingChanged) {
  const std::vector<std::vector<std::string>> namings = {
      {"../victim.txt"},
      {"/tmp/victim.txt", "dok.dbf", "dok.ntx"},
      {"dok.dbt", "other.dbf", "dok.ntx"},
      {"dok.dbt", "dok.dbf", "dok.dbf"},
  };
  for (const auto& names : namings) {
    SCOPED_TRACE(names[0] + ", " + std::to_string(names.size()) + " files");
    // The fixture takes over the disk further down, but the object itself stays where it is on the
    // heap. The reference therefore remains valid and the test can look at the files after the
    // run.
    auto owned = std::make_unique<CrashFileSystem>();
    CrashFileSystem& disk = *owned;
    make_small_dok_table(disk, {});
    disk.files()["in.txt"] = "A01;x;DL1AAA;;;A01\r\n";
    // The two files outside the folder really exist on this disk, so deleting or overwriting them
    // would show up in the comparison at the end.
    disk.files()["../victim.txt"] = disk.files()["/tmp/victim.txt"] = "precious";
    FilesRecord files;
    for (size_t i = 0; i < names.size(); ++i)
      files.files.push_back({static_cast<uint8_t>(i), names[i], false, 0, ""});
    // Builds a journal that is well formed, with the leading magic and one framed record listing
    // the files. The names in it are thus what the pass has to object to, not a damaged structure.
    disk.files()["dok.jnl"] = std::string(kJournalMagic, kJournalMagicSize) +
                              frame_record(JournalRecordType::kFiles, 0, encode_files(files));
    // A copy of all files, taken before the fixture is built, so changes made while it is set up
    // would be noticed as well. The journal is part of the copy and must also still be there
    // unchanged.
    const CrashFileSystem::Files before = disk.files();
    RunFixture f(std::move(owned));
    f.run().input = "in.txt";
    EXPECT_THROW(staging_pass(f.run()), RunQuit);
    // back() needs at least one entry. The last fault is the one examined, as it is the one that
    // ended the run.
    ASSERT_FALSE(f.faults().faults.empty());
    EXPECT_EQ(f.faults().faults.back().file_name, "dok.jnl");
    EXPECT_TRUE(disk.files() == before) << "a foreign journal changed a file";
  }
}

}  // namespace
}  // namespace dok
