#include <gtest/gtest.h>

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
  EXPECT_TRUE(en.state().logical("BLANGENGLISH"));
  EXPECT_EQ(en.state().text("CTEXT_RETURN"), "Return");

  RunFixture de;
  de.write_file("language.ini", "Deutsch\r\n");
  const std::string s = screen_in_file_list(de);
  EXPECT_NE(s.find("Bitte wählen Sie die ASCII-(CSV)-Datei aus,"), std::string::npos) << s;
  EXPECT_NE(s.find("deren Inhalt importiert"), std::string::npos) << s;
  EXPECT_NE(s.find("werden soll"), std::string::npos) << s;
  EXPECT_EQ(de.state().text("CTEXT_RETURN"),
            "Zur\x81"
            "ck");
  EXPECT_EQ(de.state().text("CAKUML"), "\x84");
}

TEST(StartUp, ColourSettingsFile) {
  // FARBE_STD and a logical BLANGENGLISH (names are stored to ten characters): colours from now on,
  // German messages, but the interface texts were filled before the restore and stay English.
  RunFixture f;
  f.write_file("farben.mem", mem_record("farbe_std", 'C', "W+/B,W+/G+,,,B/W") +
                                 mem_record("BLANGENGLI", 'L', std::string(1, '\0')) +
                                 mem_record("FARBE_ERR", 'C', "R/W") +
                                 mem_record("NEU", 'N', std::string(8, '\0')) + "\x1A");
  const std::string s = screen_in_file_list(f);
  EXPECT_NE(s.find("werden soll"), std::string::npos) << s;
  EXPECT_EQ(f.state().text("CTEXT_RETURN"), "Return");
  EXPECT_EQ(f.state().text("FARBE_ERR"), "R/W");
  EXPECT_TRUE(f.state().exists("NEU"));
  EXPECT_EQ(f.con().colour().substr(0, 21), "W+/B,W+/G,N/N,N/N,B/W");

  // A FARBE_STD that is not a text leaves the colours alone.
  RunFixture n;
  n.write_file("farben.mem", mem_record("FARBE_STD", 'L', "\x01"));
  screen_in_file_list(n);
  EXPECT_EQ(n.con().colour().substr(0, 19), "W/N,N/W,N/N,N/N,N/W");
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
  EXPECT_EQ(f.state().text("FARBE_STD"), "W+/B");

  // Held by another program: quietly skipped.
  RunFixture q;
  q.write_file("farben.mem", mem_record("FARBE_STD", 'C', "W+/B"));
  q.fs().refuse_open("farben.mem", 0, os::kSharingViolation);
  screen_in_file_list(q);
  EXPECT_EQ(q.state().text("FARBE_STD"), "");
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
