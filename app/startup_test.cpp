#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "console/screen.h"
#include "testing/run_fixture.h"

namespace dok {
namespace {

std::string mem_record(const std::string& name, char type, const std::string& value) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), name.size());
  h[11] = static_cast<char>(type | 0x80);
  if (type == 'C') {
    const size_t len = value.size() + 1;
    h[16] = static_cast<char>(len & 0xFF);
    h[17] = static_cast<char>(len >> 8);
    return h + value + '\0';
  }
  h[16] = 1;
  return h + value;
}

// Runs start-up with no key to give: it stops in the file list, whose screen is then shown.
std::string screen_in_file_list(RunFixture& f) {
  EXPECT_THROW(start_up(f.run()), HeadlessTerminal::ScriptEnded);
  return dump_text(*f.term().shown(), 0, 5);
}

TEST(StartUp, InstructionTextInBothLanguages) {
  RunFixture en;
  en.write_file("0in.txt", "");
  EXPECT_EQ(screen_in_file_list(en),
            "\n\n    ╔════════════════╗ Select a ASCII-(CSV) file\n"
            "    ║0in.txt         ║ for import contents\n"
            "    ║                ║ of\n"
            "    ║                ║\n");
  EXPECT_TRUE(en.run().settings.english);

  RunFixture de;
  de.write_file("language.ini", "Deutsch\r\n");
  const std::string s = screen_in_file_list(de);
  EXPECT_NE(s.find("Bitte wählen Sie die ASCII-(CSV)-Datei aus,"), std::string::npos) << s;
  EXPECT_NE(s.find("deren Inhalt importiert"), std::string::npos) << s;
  EXPECT_NE(s.find("werden soll"), std::string::npos) << s;
  EXPECT_FALSE(de.run().settings.english);
  EXPECT_EQ(de.run().settings.letters.CAKUML, "\x84");
}

TEST(StartUp, ColourSettingsFile) {
  // FARBE_STD and a logical BLANGENGLISH (names are stored to ten characters): colours from now on,
  // German messages.
  RunFixture f;
  f.write_file("farben.mem", mem_record("farbe_std", 'C', "W+/B,W+/G+,,,B/W") +
                                 mem_record("BLANGENGLI", 'L', std::string(1, '\0')) +
                                 mem_record("FARBE_ERR", 'C', "R/W") +
                                 mem_record("NEU", 'N', std::string(8, '\0')) + "\x1A");
  const std::string s = screen_in_file_list(f);
  EXPECT_NE(s.find("werden soll"), std::string::npos) << s;
  EXPECT_FALSE(f.run().settings.english);
  EXPECT_EQ(f.run().settings.colour_error, "R/W");
  EXPECT_EQ(f.con().colour().substr(0, 21), "W+/B,W+/G,N/N,N/N,B/W");

  // A FARBE_STD that is not a text leaves the colours alone.
  RunFixture n;
  n.write_file("farben.mem", mem_record("FARBE_STD", 'L', "\x01"));
  screen_in_file_list(n);
  EXPECT_EQ(n.con().colour().substr(0, 19), "W/N,N/W,N/N,N/N,N/W");
}

// An IEEE double of the colour file's N values, as its 8 bytes.
std::string number_bytes(double d) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  return b;
}

TEST(StartUp, TheColourFileSetsSettingsOnlyAndOnlyWithValuesOfTheirType) {
  // What the run counts, where the cursor goes and the staging's field widths are no settings:
  // a colour file naming them changes nothing of the run.
  RunFixture f;
  f.write_file("farben.mem", mem_record("N_NEU", 'N', number_bytes(1000)) +
                                 mem_record("N_TREFFER", 'N', number_bytes(77)) +
                                 mem_record("FELD_LAENG", 'N', number_bytes(1)) +
                                 mem_record("DOS_ROW", 'N', number_bytes(std::nan(""))) +
                                 mem_record("DOS_COL", 'N', number_bytes(1e300)) +
                                 mem_record("B_DEBUG", 'C', "no") +  // not a logical: no change
                                 mem_record("FARBE_HELP", 'L', "\x01") + "\x1A");
  f.write_file("0in.txt", "X01;x;DL0AB;;;B05\r\nX02;y;DL0AB;;;B05\r\n");
  f.term().type({key::kEnter, 'x'});  // 0in.txt, first in the list, then the closing key
  {
    auto disk = make_native_file_system(f.dir().string());
    make_small_dok_table(*disk, {});
  }
  EXPECT_EQ(MAIN(f.run()), 0);
  EXPECT_TRUE(f.faults().faults.empty());
  const std::string log = f.read_file("vestrin.log");
  EXPECT_NE(log.find("Records allready exists  : 0\r\nNew records              : 2\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Debug: >Search for"), std::string::npos) << "the trace went off";
  EXPECT_EQ(f.run().settings.colour_help, "");
  EXPECT_EQ(f.con().row(), 0);  // back where start-up found the cursor

  // The trace switch, set as a logical, still turns the trace off.
  RunFixture quiet;
  quiet.write_file("farben.mem", mem_record("B_DEBUG", 'L', std::string(1, '\0')) + "\x1A");
  quiet.write_file("0in.txt", "X01;x;DL0AB;;;B05\r\n");
  quiet.term().type({key::kEnter, 'x'});
  {
    auto disk = make_native_file_system(quiet.dir().string());
    make_small_dok_table(*disk, {});
  }
  EXPECT_EQ(MAIN(quiet.run()), 0);
  const std::string quiet_log = quiet.read_file("vestrin.log");
  EXPECT_EQ(quiet_log.find("Debug: >"), std::string::npos) << quiet_log;
  EXPECT_NE(quiet_log.find("New records              : 1\r\n"), std::string::npos) << quiet_log;
  // The staging table stays for inspection with the trace, and goes without it.
  EXPECT_TRUE(f.exists("tempdok.dbf"));
  EXPECT_FALSE(quiet.exists("tempdok.dbf"));
  EXPECT_TRUE(quiet.faults().faults.empty());
}

TEST(StartUp, ColourFileOpenFaults) {
  // An open failing with another code than 32: BASE/2005 with the name as passed; Retry opens
  // again.
  RunFixture f({FaultAnswer::kRetry});
  f.write_file("farben.mem", mem_record("FARBE_STD", 'C', "W+/B"));
  f.fs().refuse_open("farben.mem", 1, os::kFileNotFound);
  screen_in_file_list(f);
  ASSERT_EQ(f.faults().faults.size(), 1u);
  const Fault& fault = f.faults().faults[0];
  EXPECT_EQ(fault.subsystem, "BASE");
  EXPECT_EQ(fault.gen_code, gen::kOpen);
  EXPECT_EQ(fault.sub_code, 2005);
  EXPECT_EQ(fault.file_name, "farben");
  EXPECT_TRUE(fault.can_retry && fault.can_default);
  EXPECT_EQ(f.run().settings.colour_std, "W+/B");

  // Held by another program: quietly skipped.
  RunFixture q;
  q.write_file("farben.mem", mem_record("FARBE_STD", 'C', "W+/B"));
  q.fs().refuse_open("farben.mem", 0, os::kSharingViolation);
  screen_in_file_list(q);
  EXPECT_EQ(q.run().settings.colour_std, "");
}

TEST(StartUp, NoChoiceEndsTheRunAndTouchesNothing) {
  RunFixture f;
  f.write_file("0in.txt", "A01;x;Q9XYZ;;;B05\r\n");
  f.write_file("vestrin.log", "old\r\n");
  f.term().type({key::kEsc});
  EXPECT_FALSE(start_up(f.run()));
  EXPECT_EQ(f.read_file("vestrin.log"), "old\r\n");
  for (const char* name : {"tempdok.dbf", "tempsatz.dbf", "strukt.dbf", "dok.ntx"}) {
    EXPECT_FALSE(f.exists(name)) << name;
  }
  EXPECT_EQ(f.con().cursor_shape(), 1);
}

}  // namespace
}  // namespace dok
